// The start-up race of the authentication watch and the snapshot's choice of
// selection, with the cloud replaced, because the real client's timing cannot be
// steered from a browser test.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createSignin } from "../../../src/signin.js";

const flush = () => new Promise((resolve) => setImmediate(resolve));

function setUp({ settles = new Promise(() => {}) } = {}) {
  const state = { user: null, authReady: false, projectsReady: false, cloudProjects: [], localProjects: [], selectedId: null, error: "", message: "" };
  const deliveries = [];
  let listener = null;
  let current = null;
  let onRecords = null;
  const cloud = {
    watchAuth: (handler) => { listener = handler; },
    authSettled: () => settles,
    currentUser: () => current,
  };
  const native = { invoke: async () => null, call: async () => null, listen: async () => () => {} };
  const signin = createSignin({
    state,
    native,
    cloud,
    render: () => {},
    watchProjects: (uid, records) => { onRecords = records; return () => { onRecords = null; }; },
  });
  const deliver = (user) => {
    deliveries.push(user?.uid ?? null);
    state.user = user;
    state.authReady = true;
  };
  return {
    state, signin, deliveries,
    start: () => signin.startAuthWatch(deliver),
    setCurrent: (user) => { current = user; },
    listenerDelivers: (user) => listener(user),
    snapshot: (records) => onRecords(records),
  };
}

test("a slow remembered user: null is shown at 800 ms, the listener's later delivery replaces it", async (t) => {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  const rig = setUp();
  rig.start();
  t.mock.timers.tick(799);
  await flush();
  assert.deepEqual(rig.deliveries, []);
  assert.equal(rig.state.authReady, false);
  t.mock.timers.tick(1);
  await flush();
  assert.deepEqual(rig.deliveries, [null]);
  assert.equal(rig.state.authReady, true);

  rig.listenerDelivers({ uid: "u1", displayName: "Ada", email: "ada@example.test" });
  await flush();
  assert.deepEqual(rig.deliveries, [null, "u1"]);
  assert.equal(rig.state.user.uid, "u1");
});

test("a settled state delivers its user once; the listener first means no second delivery from the wait", async (t) => {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  let settle;
  const settledFirst = setUp({ settles: new Promise((resolve) => { settle = resolve; }) });
  settledFirst.start();
  settledFirst.setCurrent({ uid: "u2" });
  settle();
  await flush();
  assert.deepEqual(settledFirst.deliveries, ["u2"]);
  settledFirst.listenerDelivers({ uid: "u2" });
  await flush();
  assert.deepEqual(settledFirst.deliveries, ["u2", "u2"], "the listener's own delivery still goes through");

  const listenerFirst = setUp();
  listenerFirst.start();
  listenerFirst.listenerDelivers(null);
  t.mock.timers.tick(800);
  await flush();
  assert.deepEqual(listenerFirst.deliveries, [null]);
});

test("a snapshot keeps a known selection and replaces a website-only one with the first local project", async () => {
  const rig = setUp();
  rig.signin.startProjects({ uid: "u3" });
  rig.state.localProjects = [
    { id: "local-a", cloud_project_id: "cloud-a" },
    { id: "local-b", cloud_project_id: "" },
  ];
  const cases = [
    { selected: "local-b", expected: "local-b" },
    { selected: "local-a", expected: "local-a" },
    { selected: "web-only", expected: "cloud-a" },
    { selected: null, expected: "cloud-a" },
  ];
  for (const { selected, expected } of cases) {
    rig.state.selectedId = selected;
    rig.snapshot([{ id: "b", name: "beta" }, { id: "a", name: "Alpha" }]);
    assert.equal(rig.state.selectedId, expected, `selected ${selected}`);
  }
  assert.deepEqual(rig.state.cloudProjects.map((p) => p.name), ["Alpha", "beta"]);
  assert.equal(rig.state.projectsReady, true);
});
