// The start-up race of the authentication watch and the snapshot's choice of
// selection, with the cloud replaced, because the real client's timing cannot be
// steered from a browser test.
import { afterEach, expect, test, vi } from 'vitest';
import { createSignin } from '../../../src/signin.js';

afterEach(() => {
  vi.useRealTimers();
});

const flush = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

function setUp({ settles = new Promise(() => {}), broken = null } = {}) {
  const state = { user: null, authReady: false, projectsReady: false, cloudProjects: [], localProjects: [], selectedId: null, error: '', message: '' };
  const deliveries = [];
  let listener = null;
  let current = null;
  let onRecords = null;
  const cloud = {
    watchAuth: (handler) => {
      if (broken) throw broken;
      listener = handler;
    },
    authSettled: () => settles,
    currentUser: () => current,
  };
  const signin = createSignin({
    state,
    native: { invoke: async () => null },
    cloud,
    hasCloud: true,
    render: () => {},
    watchProjects: (uid, records) => {
      onRecords = records;
      return () => {};
    },
  });
  const deliver = (user) => {
    deliveries.push(user?.uid ?? null);
    state.user = user;
    state.authReady = true;
  };
  return {
    state,
    signin,
    deliveries,
    start: () => signin.startAuthWatch(deliver),
    setCurrent: (user) => { current = user; },
    listenerDelivers: (user) => listener(user),
    snapshot: (records) => onRecords(records),
  };
}

test("a slow remembered user: null is shown at 800 ms, the listener's later delivery replaces it", async () => {
  vi.useFakeTimers();
  const rig = setUp();
  rig.start();
  vi.advanceTimersByTime(799);
  await flush();
  expect(rig.deliveries).toEqual([]);
  vi.advanceTimersByTime(1);
  await flush();
  expect(rig.deliveries).toEqual([null]);
  expect(rig.state.authReady).toBe(true);

  rig.listenerDelivers({ uid: 'u1' });
  expect(rig.deliveries).toEqual([null, 'u1']);
  expect(rig.state.user.uid).toBe('u1');
});

test('a settled state delivers its user at once; a listener that came first is not repeated', async () => {
  vi.useFakeTimers();
  let settle;
  const settledFirst = setUp({ settles: new Promise((resolve) => { settle = resolve; }) });
  settledFirst.start();
  settledFirst.setCurrent({ uid: 'u2' });
  settle();
  await flush();
  expect(settledFirst.deliveries).toEqual(['u2']);
  settledFirst.listenerDelivers({ uid: 'u2' });
  expect(settledFirst.deliveries, "the listener's own delivery still goes through").toEqual(['u2', 'u2']);

  const listenerFirst = setUp();
  listenerFirst.start();
  listenerFirst.listenerDelivers(null);
  vi.advanceTimersByTime(800);
  await flush();
  expect(listenerFirst.deliveries).toEqual([null]);
});

test('a cloud client that cannot start leaves the page signed out with the reason', () => {
  const rig = setUp({ broken: new Error('Firebase: Error (auth/invalid-api-key).') });
  rig.start();
  expect(rig.deliveries).toEqual([null]);
  expect(rig.state.error).toBe('Firebase: Error (auth/invalid-api-key).');
});

test('a snapshot keeps a known selection and replaces a website-only one with the first local project', () => {
  const rig = setUp();
  rig.signin.startProjects({ uid: 'u3' });
  rig.state.localProjects = [
    { id: 'local-a', cloud_project_id: 'cloud-a' },
    { id: 'local-b', cloud_project_id: '' },
  ];
  const cases = [
    { selected: 'local-b', expected: 'local-b' },
    { selected: 'local-a', expected: 'local-a' },
    { selected: 'web-only', expected: 'cloud-a' },
    { selected: null, expected: 'cloud-a' },
  ];
  for (const { selected, expected } of cases) {
    rig.state.selectedId = selected;
    rig.snapshot([{ id: 'b', name: 'beta' }, { id: 'a', name: 'Alpha' }]);
    expect(rig.state.selectedId, `selected ${selected}`).toBe(expected);
  }
  expect(rig.state.cloudProjects.map((p) => p.name)).toEqual(['Alpha', 'beta']);
  expect(rig.state.projectsReady).toBe(true);
});
