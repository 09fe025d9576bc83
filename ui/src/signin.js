// Sign-in with the web application's account, the website's project list that
// follows a user, deep links, and sign-out. Works on the page's state object and
// render(); talks to the cloud only through cloud.js and projects.js.
import * as cloudApi from './cloud.js';
import { watchProjects as watchWebsiteProjects } from './projects.js';
import { errorText } from './format.js';
import { firstLocalDisplayId, knownIds } from './state.js';
import { hasCloudSettings, signinUrl as signinPageUrl } from './settings.js';

const DEEP_LINK_PROTOCOL = 'quenbydocs:';
const AUTH_SETTLE_WAIT_MS = 800;

const byName = (a, b) => String(a.name ?? '').localeCompare(String(b.name ?? ''));

// deps: state, render(), native (invoke, openUrl, startDeepLinks, listenDeepLinks),
// and `keep`, the object beside the state that holds `unsubscribeProjects`;
// cloud, watchProjects, signinUrl and hasCloud default to the real ones. Without
// cloud settings nothing here reaches the cloud or starts a sign-in.
export function createSignin({
  state,
  render,
  native,
  keep = { unsubscribeProjects: null },
  cloud = cloudApi,
  watchProjects = watchWebsiteProjects,
  signinUrl = signinPageUrl,
  hasCloud = hasCloudSettings,
}) {
  function endProjects() {
    if (typeof keep.unsubscribeProjects === 'function') keep.unsubscribeProjects();
    keep.unsubscribeProjects = null;
  }

  function startProjects(user) {
    endProjects();
    const onRecords = (records) => {
      state.projectsReady = true;
      state.cloudProjects = [...records].sort(byName);
      if (state.selectedId == null || !knownIds(state).has(state.selectedId)) {
        state.selectedId = firstLocalDisplayId(state);
      }
      render();
    };
    const onError = (error) => {
      state.projectsReady = true;
      state.error = errorText(error);
      render();
    };
    try {
      keep.unsubscribeProjects = watchProjects(user.uid, onRecords, onError);
    } catch (error) {
      onError(error);
    }
  }

  // Fire and forget: the author only matters for the next commit.
  function sendCommitAuthor(user) {
    native
      .invoke('set_commit_author', { name: user.displayName || user.email || '', email: user.email || '' })
      .catch(() => {});
  }

  // A remembered user may take a while to be restored, so the page does not wait
  // for it beyond a moment: it shows what it has and lets the listener correct it.
  // `deliver` gets every user (or null), possibly twice at start.
  function startAuthWatch(deliver) {
    if (!hasCloud) {
      deliver(null);
      return;
    }
    let delivered = false;
    try {
      cloud.watchAuth((user) => {
        delivered = true;
        deliver(user);
      });
    } catch (error) {
      // Without a usable cloud configuration the page still serves this machine's
      // projects: signed out, with the web client's reason in the error line.
      state.error = errorText(error);
      deliver(null);
      return;
    }
    const atTimeout = new Promise((resolve) => setTimeout(resolve, AUTH_SETTLE_WAIT_MS));
    const settled = cloud.authSettled().catch(() => atTimeout);
    Promise.race([settled, atTimeout]).then(() => {
      if (!delivered) deliver(cloud.currentUser() ?? null);
    });
  }

  // A sign-in step: busy with a first message while `work` runs, then the
  // message it answers, or its failure in the error line. The card already says
  // why there is none without cloud settings (a code may still come by a link).
  async function signinStep(firstMessage, work) {
    if (!hasCloud) return;
    state.busy = true;
    state.error = '';
    state.message = firstMessage;
    render();
    try {
      state.message = await work();
    } catch (error) {
      // The client's own text (a code, an HTTP status) stays for whoever reads it closely.
      state.error = `Sign-in failed: ${errorText(error)}`;
      state.message = '';
    } finally {
      state.busy = false;
      render();
    }
  }

  function redeemCode(code) {
    return signinStep('Signing in…', async () => {
      const answer = await cloud.callFunction('exchangeDesktopAuthCode', { code: String(code).trim() });
      await cloud.signInWithToken(answer?.token);
      state.authCode = '';
      return 'Signed in';
    });
  }

  function beginBrowserSignin() {
    return signinStep('Waiting for browser sign-in…', async () => {
      const callback = await native.invoke('begin_desktop_auth');
      const page = new URL(signinUrl);
      page.searchParams.set('callback', String(callback));
      await native.openUrl(page.toString());
      return 'Finish signing in on the website. This window will update automatically.';
    });
  }

  // Typing keeps the text without a redraw, which would replace the field.
  function codeTyped(text) {
    state.authCode = text;
  }

  function redeemPasted(fieldText) {
    const code = String(fieldText ?? '').trim() || String(state.authCode ?? '').trim();
    if (!code) {
      state.error = 'Paste the desktop auth code first.';
      render();
      return Promise.resolve();
    }
    return redeemCode(code);
  }

  function codeArrived(payload) {
    redeemCode(String(payload ?? ''));
  }

  async function handleDeepLinks(urls) {
    for (const text of urls) {
      let url;
      try {
        url = new URL(String(text));
      } catch (error) {
        state.error = errorText(error);
        render();
        continue;
      }
      if (url.protocol !== DEEP_LINK_PROTOCOL) continue;
      const code = url.searchParams.get('code');
      if (code) await redeemCode(code);
    }
  }

  // The URLs the program was started with, then those of later launches.
  async function startDeepLinks() {
    try {
      const urls = await native.startDeepLinks();
      if (Array.isArray(urls) && urls.length > 0) await handleDeepLinks(urls);
      await native.listenDeepLinks((payload) => handleDeepLinks(Array.isArray(payload) ? payload : []));
    } catch {
      // Without the deep-link service the other ways of signing in still work.
    }
  }

  async function signOutUser() {
    endProjects();
    try {
      await cloud.signOutUser();
    } catch (error) {
      state.error = errorText(error);
      render();
    }
  }

  return {
    startAuthWatch,
    sendCommitAuthor,
    startProjects,
    endProjects,
    beginBrowserSignin,
    codeTyped,
    redeemPasted,
    redeemCode,
    codeArrived,
    startDeepLinks,
    handleDeepLinks,
    signOutUser,
  };
}
