// The page's one door to the cloud backend: the three web clients, made once,
// and the few operations the page uses on them.
import { initializeApp } from 'firebase/app';
import {
  browserLocalPersistence,
  browserSessionPersistence,
  connectAuthEmulator,
  indexedDBLocalPersistence,
  initializeAuth,
  onAuthStateChanged,
  signInWithCustomToken,
  signOut,
} from 'firebase/auth';
import {
  collection,
  connectFirestoreEmulator,
  getFirestore,
  onSnapshot,
  query,
  where,
} from 'firebase/firestore';
import { connectFunctionsEmulator, getFunctions, httpsCallable } from 'firebase/functions';
import { firebaseConfig, forEmulators } from './settings.js';

// The emulators' default ports, as ui/tests/cloud/firebase.json and its runner use
// them. forEmulators is fixed when the page is built, never chosen at run time, so
// a release page cannot be pointed at other servers from outside.
const emulatorHost = '127.0.0.1';
const emulatorPorts = { auth: 9099, firestore: 8080, functions: 5001 };

let clients = null;

// The web client's default persistence, without the popup/redirect resolver that
// getAuth() adds: sign-in here is by custom token only, and the resolver's
// iframe is something the page's policy would refuse anyway.
function makeClients() {
  const app = initializeApp(firebaseConfig);
  const auth = initializeAuth(app, {
    persistence: [indexedDBLocalPersistence, browserLocalPersistence, browserSessionPersistence],
  });
  const db = getFirestore(app);
  const functions = getFunctions(app, 'us-central1');
  if (forEmulators) {
    connectAuthEmulator(auth, `http://${emulatorHost}:${emulatorPorts.auth}`, { disableWarnings: true });
    connectFirestoreEmulator(db, emulatorHost, emulatorPorts.firestore);
    connectFunctionsEmulator(functions, emulatorHost, emulatorPorts.functions);
  }
  return { auth, db, functions };
}

// Makes the three clients on the first call; every later call returns the same ones.
export function cloudClients() {
  clients ??= makeClients();
  return clients;
}

export function watchAuth(onUser) {
  return onAuthStateChanged(cloudClients().auth, onUser);
}

export function authSettled() {
  return cloudClients().auth.authStateReady();
}

export function currentUser() {
  return cloudClients().auth.currentUser;
}

export function signInWithToken(token) {
  return signInWithCustomToken(cloudClients().auth, token);
}

export function signOutUser() {
  return signOut(cloudClients().auth);
}

// Calls a callable function and answers its data object.
export async function callFunction(name, data) {
  const result = await httpsCallable(cloudClients().functions, name)(data);
  return result.data;
}

// A live query of one collection with one equality filter. onDocs receives every
// complete snapshot as [{id, data}]; onError the one error after which nothing
// more comes. Answers the function that ends the query.
export function watchWhereEqual(collectionName, field, value, onDocs, onError) {
  const q = query(collection(cloudClients().db, collectionName), where(field, '==', value));
  return onSnapshot(
    q,
    (snapshot) => onDocs(snapshot.docs.map((doc) => ({ id: doc.id, data: doc.data() }))),
    onError,
  );
}
