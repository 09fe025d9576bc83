// Build settings of the page: the one module that reads import.meta.env. The values come
// from the build's CMake cache (cmake/settings.cmake) as VITE_QUENBY_* variables.
const env = import.meta.env;

export const githubHost = env.VITE_QUENBY_GITHUB_HOST;
export const githubWebUrl = `https://${githubHost}`;
export const webAppUrl = String(env.VITE_QUENBY_WEB_APP_URL).replace(/\/+$/, '');
export const signinUrl = env.VITE_QUENBY_SIGNIN_URL;
export const forEmulators = env.VITE_QUENBY_PAGE_FOR_EMULATORS === '1';
// A build left with the placeholder cloud values has nothing to sign in to; the
// emulators take any values.
export const hasCloudSettings = forEmulators || env.VITE_QUENBY_CLOUD_PLACEHOLDERS !== '1';

export const firebaseConfig = {
  apiKey: env.VITE_QUENBY_FIREBASE_API_KEY,
  authDomain: env.VITE_QUENBY_FIREBASE_AUTH_DOMAIN,
  projectId: env.VITE_QUENBY_FIREBASE_PROJECT_ID,
  storageBucket: env.VITE_QUENBY_FIREBASE_STORAGE_BUCKET,
  messagingSenderId: env.VITE_QUENBY_FIREBASE_MESSAGING_SENDER_ID,
  appId: env.VITE_QUENBY_FIREBASE_APP_ID,
};
