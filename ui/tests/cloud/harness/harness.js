// A minimal page around the cloud modules: the parts of the panel's state,
// drawing and reload that sign-in, the website list and the relay touch.
import { cloudClients } from "../../../src/cloud.js";
import { createSignin, failureText } from "../../../src/signin.js";
import { createRelay } from "../../../src/relay.js";

const state = {
  user: null, authReady: false, projectsReady: false, cloudProjects: [], localProjects: [],
  statuses: [], selectedId: null, adding: true, authCode: "", error: "", busy: false, message: "",
};
const bridge = window.__QUENBY__;
const native = { invoke: bridge.invoke, call: bridge.call, listen: bridge.listen };
const esc = (v) => String(v ?? "").replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);
const app = document.getElementById("app");
const lines = () => `${state.error ? `<p class="err">${esc(state.error)}</p>` : ""}${state.message ? `<p class="ok">${esc(state.message)}</p>` : ""}`;

async function refresh() {
  state.localProjects = await native.invoke("list_projects");
  state.statuses = await native.invoke("project_statuses");
}

function render() {
  if (!state.authReady) { app.innerHTML = `<p class="fine">Starting…</p>`; return; }
  if (!state.user) {
    app.innerHTML = `<div class="gate-card"><h1>Sign in</h1>
      <button id="signin" ${state.busy ? "disabled" : ""}>${state.busy ? "Signing in…" : "Continue with Quenby Dade"}</button>
      <label>Desktop auth code <input id="auth-code" placeholder="Code from the website" value="${esc(state.authCode)}"></label>
      <button id="redeem" ${state.busy ? "disabled" : ""}>Redeem code</button>${lines()}</div>`;
    document.getElementById("signin").onclick = () => signin.beginBrowserSignin();
    document.getElementById("auth-code").oninput = (e) => signin.codeTyped(e.target.value);
    document.getElementById("redeem").onclick = () => signin.redeemPasted(document.getElementById("auth-code").value);
    return;
  }
  const known = new Set(state.localProjects.flatMap((p) => [p.id, p.cloud_project_id].filter(Boolean)));
  const rows = state.cloudProjects.filter((p) => !known.has(p.id))
    .map((p) => `<button class="project-row" data-install="${esc(p.id)}"><strong>${esc(p.name)}</strong><span class="tag">${esc(p.githubRepo || p.backend || "project")}</span></button>`).join("");
  const empty = state.projectsReady ? "Every website project is already on this Mac." : "Loading projects…";
  app.innerHTML = `<aside class="rail"><div class="project-list">${rows || `<div class="empty"><p>${empty}</p></div>`}</div>
    <div class="who"><span class="who-text">${esc(state.user.displayName || state.user.email || "Signed in")}</span>
    <button id="signout">Sign out</button></div></aside><main class="main">
    <p class="selected">${esc(state.selectedId ?? "")}</p>${lines()}</main>`;
  document.getElementById("signout").onclick = () => signin.signOutUser();
  for (const row of app.querySelectorAll("[data-install]")) {
    row.onclick = async () => {
      const doc = state.cloudProjects.find((p) => p.id === row.dataset.install);
      if (!doc) return;
      await native.invoke("install_project", { id: doc.id, name: doc.name, githubRepo: doc.githubRepo ?? "", team: doc.scope === "team" });
      state.selectedId = doc.id;
      await refresh();
      render();
    };
  }
}

// The delivery routine of the panel's start-up, with the cloud side's parts.
function deliverUser(user) {
  state.user = user;
  state.authReady = true;
  signin.endProjects();
  if (user) {
    state.projectsReady = false;
    signin.sendCommitAuthor(user);
    render();
    signin.startProjects(user);
  } else {
    state.projectsReady = true;
    state.cloudProjects = [];
    state.selectedId = null;
    render();
  }
  refresh().then(render, (e) => { state.error = failureText(e); render(); });
}

cloudClients();
const signin = createSignin({ state, render, native });
const relay = createRelay({ state, render, refresh });
signin.startAuthWatch(deliverUser);
await native.listen("triggers_fired", (e) => relay.relayFired(e.payload));
await native.listen("desktop-auth-code", (e) => signin.codeArrived(e.payload));
await signin.startDeepLinks();
try { await refresh(); if (state.authReady) render(); } catch (e) { state.error = failureText(e); if (state.authReady) render(); }
