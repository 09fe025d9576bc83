// Stands in for the page's authentication module in the browser tests' build: delivers
// the scenario's user and, like the cloud side, one website snapshot after the first load.
import { state, knownIds, firstLocalDisplayId } from '../../src/state.js';
import { render } from '../../src/actions.js';

export function watchAuth(deliver) {
  const user = window.__QUENBY_TEST_USER__ ?? null;
  deliver(user);
  if (!user) return;
  setTimeout(() => {
    state.projectsReady = true;
    state.cloudProjects = [...(window.__QUENBY_TEST_CLOUD__ ?? [])].sort((a, b) => a.name.localeCompare(b.name));
    if (state.selectedId === null || !knownIds().has(state.selectedId)) state.selectedId = firstLocalDisplayId();
    render();
  }, 0);
}

// The snapshot above stands in for the subscription; no author is sent.
export function sendCommitAuthor() {}

export function watchWebsiteProjects() {}

export async function listenCloudEvents() {}

export async function handleStartDeepLinks() {}
