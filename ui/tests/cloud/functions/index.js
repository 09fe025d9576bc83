// The two callable functions of the cloud backend, as the emulator suite runs them.
// State lives in files under QUENBY_CLOUD_STATE because the emulator runs each
// function in a worker of its own, so module memory is not shared between them.
const fs = require('node:fs');
const path = require('node:path');
const { initializeApp } = require('firebase-admin/app');
const { getAuth } = require('firebase-admin/auth');
const { onCall, HttpsError } = require('firebase-functions/v2/https');
const { setGlobalOptions } = require('firebase-functions/v2');

setGlobalOptions({ region: 'us-central1' });
initializeApp();

const stateDir = () => {
  const dir = process.env.QUENBY_CLOUD_STATE;
  if (!dir) throw new HttpsError('internal', 'QUENBY_CLOUD_STATE is not set');
  return dir;
};

// A code is a file codes/<code>.json holding {uid, displayName, email}. Renaming it
// away claims it atomically, so each code signs in exactly once.
const claimCode = (code) => {
  if (!/^[A-Za-z0-9_-]{1,128}$/.test(code)) return null;
  const codes = path.join(stateDir(), 'codes');
  const claimed = path.join(codes, `${code}.used`);
  try {
    fs.renameSync(path.join(codes, `${code}.json`), claimed);
  } catch {
    return null;
  }
  return JSON.parse(fs.readFileSync(claimed, 'utf8'));
};

exports.exchangeDesktopAuthCode = onCall(async (request) => {
  const code = typeof request.data?.code === 'string' ? request.data.code.trim() : '';
  const owner = claimCode(code);
  if (!owner) throw new HttpsError('not-found', 'This desktop auth code is invalid or was already used.');
  const auth = getAuth();
  const profile = { displayName: owner.displayName, email: owner.email };
  try {
    await auth.updateUser(owner.uid, profile);
  } catch (error) {
    if (error.code !== 'auth/user-not-found') throw error;
    await auth.createUser({ uid: owner.uid, ...profile });
  }
  return { token: await auth.createCustomToken(owner.uid) };
});

// Records every call, refused ones too, one JSON line each. A fire whose name
// starts with "refuse" is refused, so the suite can watch a failing entry.
exports.invokeTrigger = onCall((request) => {
  const call = { uid: request.auth?.uid ?? null, data: request.data };
  fs.appendFileSync(path.join(stateDir(), 'invoke-calls.jsonl'), `${JSON.stringify(call)}\n`);
  if (!request.auth) throw new HttpsError('unauthenticated', 'Sign in to run triggers.');
  const fire = String(request.data?.fire ?? '');
  if (fire.startsWith('refuse')) throw new HttpsError('failed-precondition', `Trigger ${fire} was refused.`);
  return { ok: true };
});
