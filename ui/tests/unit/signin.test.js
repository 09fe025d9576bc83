// The sign-in steps against a recording stand-in for the cloud client: a build
// without cloud settings sends nothing, and a real failure keeps the client's text.
import { expect, test } from 'vitest';
import { createSignin } from '../../src/signin.js';
import { settle } from './native-double.js';

function setUp({ hasCloud, exchange = async () => ({ token: 't' }), signIn = async () => {}, callback = async () => 'http://127.0.0.1:5/callback' }) {
  const state = { user: null, authReady: false, busy: false, authCode: '', error: '', message: '' };
  const sent = [];
  const record = (what, answer) => (...args) => {
    sent.push(what);
    return answer(...args);
  };
  const cloud = {
    watchAuth: record('watchAuth', () => {}),
    authSettled: record('authSettled', () => new Promise(() => {})),
    currentUser: record('currentUser', () => null),
    callFunction: record('callFunction', exchange),
    signInWithToken: record('signInWithToken', signIn),
  };
  const native = {
    invoke: record('invoke', callback),
    openUrl: record('openUrl', async () => {}),
    startDeepLinks: async () => ['quenbydocs://auth?code=from-launch'],
    listenDeepLinks: async () => {},
  };
  const signin = createSignin({
    state, render: () => {}, native, cloud, hasCloud, signinUrl: 'https://web.test/desktop-auth/', watchProjects: () => () => {},
  });
  return { state, sent, signin };
}

test('without cloud settings: signed out at once, and no code, link or button reaches the cloud or the browser', async () => {
  const { state, sent, signin } = setUp({ hasCloud: false });
  const delivered = [];
  signin.startAuthWatch((user) => delivered.push(user));
  expect(delivered).toEqual([null]);
  await signin.startDeepLinks();
  signin.codeArrived('from-loopback');
  await signin.redeemPasted('pasted');
  await signin.beginBrowserSignin();
  await settle();
  expect(sent).toEqual([]);
  expect({ error: state.error, message: state.message, busy: state.busy }).toEqual({ error: '', message: '', busy: false });
});

test.each([
  ['the exchange is refused', { exchange: async () => { throw new Error('This desktop auth code is invalid or was already used.'); } },
    (s) => s.redeemPasted('used'), 'Sign-in failed: This desktop auth code is invalid or was already used.'],
  ['the token is refused', { signIn: async () => { throw new Error('Firebase: Error (auth/invalid-custom-token).'); } },
    (s) => s.redeemPasted('code'), 'Sign-in failed: Firebase: Error (auth/invalid-custom-token).'],
  ['the loopback listener cannot start', { callback: async () => { throw 'no free port'; } },
    (s) => s.beginBrowserSignin(), 'Sign-in failed: no free port'],
])('a real failure keeps the client\'s text behind a lead: %s', async (_, answers, step, error) => {
  const { state, signin } = setUp({ hasCloud: true, ...answers });
  await step(signin);
  expect({ error: state.error, message: state.message, busy: state.busy }).toEqual({ error, message: '', busy: false });
});

test('with cloud settings a good code still signs in', async () => {
  const { state, sent, signin } = setUp({ hasCloud: true });
  await signin.redeemPasted('  good  ');
  expect(sent).toEqual(['callFunction', 'signInWithToken']);
  expect({ error: state.error, message: state.message }).toEqual({ error: '', message: 'Signed in' });
});
