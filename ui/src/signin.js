// Sign-in with the web application's account, the website's project list that
// follows a user, deep links, and sign-out. Works on the page's state object and
// render(); talks to the cloud only through cloud.js and projects.js.
import * as cloudApi from "./cloud.js";
import { watchProjects as watchWebsiteProjects } from "./projects.js";

const DEEP_LINK_PROTOCOL = "quenbydocs:";
const AUTH_SETTLE_WAIT_MS = 800;

export function failureText(error) {
  return error instanceof Error ? error.message : String(error);
}

const displayId = (project) => project.cloud_project_id || project.id;

function knownIds(localProjects) {
  const ids = new Set();
  for (const project of localProjects) {
    ids.add(project.id);
    if (project.cloud_project_id) ids.add(project.cloud_project_id);
  }
  return ids;
}

const byName = (a, b) => String(a.name ?? "").localeCompare(String(b.name ?? ""));

// deps: state, render(), native {invoke, call, listen}, and `keep`, the object
// beside the state that holds `unsubscribeProjects`; cloud, watchProjects and
// signinUrl default to the real ones.
export function createSignin({
  state,
  render,
  native,
  keep = { unsubscribeProjects: null },
  cloud = cloudApi,
  watchProjects = watchWebsiteProjects,
  signinUrl = cloud.signinPageUrl,
}) {
  function endProjects() {
    if (typeof keep.unsubscribeProjects === "function") keep.unsubscribeProjects();
    keep.unsubscribeProjects = null;
  }

  function startProjects(user) {
    endProjects();
    const onRecords = (records) => {
      state.projectsReady = true;
      state.cloudProjects = [...records].sort(byName);
      if (state.selectedId == null || !knownIds(state.localProjects).has(state.selectedId)) {
        const first = state.localProjects[0];
        state.selectedId = first ? displayId(first) : null;
      }
      render();
    };
    const onError = (error) => {
      state.projectsReady = true;
      state.error = failureText(error);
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
      .invoke("set_commit_author", { name: user.displayName || user.email || "", email: user.email || "" })
      .catch(() => {});
  }

  // A remembered user may take a while to be restored, so the page does not wait
  // for it beyond a moment: it shows what it has and lets the listener correct it.
  // `deliver` gets every user (or null), possibly twice at start.
  function startAuthWatch(deliver) {
    let delivered = false;
    cloud.watchAuth((user) => {
      delivered = true;
      deliver(user);
    });
    const atTimeout = new Promise((resolve) => setTimeout(resolve, AUTH_SETTLE_WAIT_MS));
    const settled = cloud.authSettled().catch(() => atTimeout);
    Promise.race([settled, atTimeout]).then(() => {
      if (!delivered) deliver(cloud.currentUser() ?? null);
    });
  }

  // A sign-in step: busy with a first message while `work` runs, then the
  // message it answers, or its failure in the error line.
  async function signinStep(firstMessage, work) {
    state.busy = true;
    state.error = "";
    state.message = firstMessage;
    render();
    try {
      state.message = await work();
    } catch (error) {
      state.error = failureText(error);
      state.message = "";
    } finally {
      state.busy = false;
      render();
    }
  }

  function redeemCode(code) {
    return signinStep("Signing in…", async () => {
      const answer = await cloud.callFunction("exchangeDesktopAuthCode", { code: String(code).trim() });
      await cloud.signInWithToken(answer?.token);
      state.authCode = "";
      return "Signed in";
    });
  }

  function beginBrowserSignin() {
    return signinStep("Waiting for browser sign-in…", async () => {
      const callback = await native.invoke("begin_desktop_auth");
      const page = new URL(signinUrl);
      page.searchParams.set("callback", String(callback));
      await native.call("opener", "open_url", { url: page.toString() });
      return "Finish signing in on the website. This window will update automatically.";
    });
  }

  // Typing keeps the text without a redraw, which would replace the field.
  function codeTyped(text) {
    state.authCode = text;
  }

  function redeemPasted(fieldText) {
    const code = String(fieldText ?? "").trim() || String(state.authCode ?? "").trim();
    if (!code) {
      state.error = "Paste the desktop auth code first.";
      render();
      return Promise.resolve();
    }
    return redeemCode(code);
  }

  function codeArrived(payload) {
    redeemCode(String(payload ?? ""));
  }

  async function handleDeepLinks(urls) {
    for (const text of urls) {
      let url;
      try {
        url = new URL(String(text));
      } catch (error) {
        state.error = failureText(error);
        render();
        continue;
      }
      if (url.protocol !== DEEP_LINK_PROTOCOL) continue;
      const code = url.searchParams.get("code");
      if (code) await redeemCode(code);
    }
  }

  // The URLs the program was started with, then those of later launches.
  async function startDeepLinks() {
    try {
      const urls = await native.call("deep-link", "get_current");
      if (Array.isArray(urls) && urls.length > 0) await handleDeepLinks(urls);
      await native.listen("deep-link://new-url", (event) => {
        const payload = event?.payload;
        handleDeepLinks(Array.isArray(payload) ? payload : []);
      });
    } catch {
      // Without the deep-link service the other ways of signing in still work.
    }
  }

  async function signOutUser() {
    endProjects();
    try {
      await cloud.signOutUser();
    } catch (error) {
      state.error = failureText(error);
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
