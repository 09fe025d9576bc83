// The page's cloud side as the start-up uses it: the authentication watch, the
// parts of a delivery that reach the cloud, its two event listeners, the deep
// links, and the handlers of the sign-in card and the sign-out button.
import { state, page } from './state.js';
import { render, refresh, cloudHandlers } from './actions.js';
import * as native from './native.js';
import { createSignin } from './signin.js';
import { createRelay } from './relay.js';

const signin = createSignin({ state, render, native, keep: page });
const relay = createRelay({ state, render, refresh });

cloudHandlers.signin = () => signin.beginBrowserSignin();
cloudHandlers.redeem = () => signin.redeemPasted(page.app?.querySelector('#auth-code')?.value);
cloudHandlers.authCodeInput = (text) => signin.codeTyped(text);
cloudHandlers.signout = () => signin.signOutUser();

// deliver receives every authentication state, possibly twice at start.
export function watchAuth(deliver) {
  signin.startAuthWatch(deliver);
}

// With a user: the commit author (not awaited) and the website-projects subscription.
export const sendCommitAuthor = (user) => signin.sendCommitAuthor(user);
export const watchWebsiteProjects = (user) => signin.startProjects(user);

export async function listenCloudEvents() {
  await native.listen('triggers_fired', (payload) => relay.relayFired(payload));
  await native.listen('desktop-auth-code', (payload) => signin.codeArrived(payload));
}

export async function handleStartDeepLinks() {
  await signin.startDeepLinks();
}
