// Start-up: the authentication watch first, then the event listeners one after the other,
// deep links, and the first refresh.
import './style.css';
import { state, page } from './state.js';
import { render, refresh } from './actions.js';
import { errorText } from './format.js';
import { listen } from './native.js';
import {
  watchAuth,
  sendCommitAuthor,
  watchWebsiteProjects,
  listenCloudEvents,
  handleStartDeepLinks,
} from './auth.js';

function showFailure(reason) {
  state.error = errorText(reason);
  render();
}

// One delivery of the authentication state (the watch may deliver twice at start).
export function deliverUser(user) {
  state.user = user;
  state.authReady = true;
  if (typeof page.unsubscribeProjects === 'function') page.unsubscribeProjects();
  page.unsubscribeProjects = null;
  if (user) {
    state.projectsReady = false;
    sendCommitAuthor(user);
    render();
    watchWebsiteProjects(user);
  } else {
    state.projectsReady = true;
    state.cloudProjects = [];
    state.selectedId = null;
    render();
  }
  refresh().then(render, showFailure);
}

async function reloadAfterEvent() {
  try {
    await refresh();
    render();
  } catch {
    // a reload asked for by an event shows nothing when it fails
  }
}

async function start() {
  page.app = document.getElementById('app');
  watchAuth(deliverUser);
  try {
    await listen('open-settings', () => {
      state.screen = 'settings';
      render();
    });
    await listen('status', reloadAfterEvent);
    await listen('history', reloadAfterEvent);
    await listenCloudEvents();
    await handleStartDeepLinks();
  } catch {
    // without events the page still shows what the first refresh loads
  }
  try {
    await refresh();
    if (state.authReady) render();
  } catch (reason) {
    state.error = errorText(reason);
    if (state.authReady) render();
  }
}

start();
