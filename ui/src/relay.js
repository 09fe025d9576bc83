// Passes the triggers that a commit fired on to the cloud backend, one call at a
// time, so the backend sees them in the order the commit produced them.
import * as cloudApi from './cloud.js';
import { errorText } from './format.js';

const SIGNED_OUT = 'Trigger matched locally but you are signed out — cloud invoke skipped.';
const NOT_LINKED = 'Trigger matched but this folder is not linked to a cloud project.';

export function createRelay({ state, render, refresh, cloud = cloudApi }) {
  // Answers the `triggers_fired` payload.
  async function relayFired(payload) {
    const fired = payload ?? {};
    const projectId = fired.cloudProjectId || fired.localProjectId || '';
    if (!state.user) {
      state.error = SIGNED_OUT;
      render();
      return;
    }
    if (!projectId) {
      state.error = NOT_LINKED;
      render();
      return;
    }
    for (const entry of Array.isArray(fired.fired) ? fired.fired : []) {
      try {
        await cloud.callFunction('invokeTrigger', {
          projectId,
          filePath: entry.path,
          fire: entry.fire,
          commit: fired.commit,
          changed: entry.changed ?? [],
        });
        state.message = `Cloud invoke ok: ${entry.fire}`;
      } catch (error) {
        state.error = errorText(error);
      }
    }
    try {
      await refresh();
    } catch {
      // After an event a failed reload shows nothing and draws nothing.
      return;
    }
    render();
  }

  return { relayFired };
}
