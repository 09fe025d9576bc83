// Stand-in page until the real one is built: shows how many projects are linked.
const line = document.getElementById("projects");
function show() {
  window.__QUENBY__.invoke("list_projects").then(
    (projects) => { line.textContent = projects.length + " project(s) on this machine."; },
    (reason) => { line.textContent = String(reason); });
}
show();
window.__QUENBY__.listen("status", show);
window.__QUENBY__.listen("history", show);
