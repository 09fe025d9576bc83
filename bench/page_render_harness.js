// Runs inside Chromium: times the page's render (markup plus binding) for a number of
// local projects with statuses and indicators. Bundled by page_render_bench.mjs.
import { state, page, resetState } from '../ui/src/state.js';
import { render } from '../ui/src/actions.js';

function machine(count) {
  const localProjects = [];
  const statuses = [];
  const indicators = [];
  const states = ['synced', 'pending', 'syncing', 'conflict', 'invalid'];
  for (let i = 0; i < count; i += 1) {
    const id = `project-${i}`;
    localProjects.push({
      id,
      name: `Project ${String(i).padStart(4, '0')} & notes`,
      folder: i % 3 === 0 ? '' : `/home/user/docs/${id}`,
      github_repo: `owner-${i % 17}/${id}`,
      team: i % 2 === 0,
      cloud_project_id: i % 4 === 0 ? `cloud-${i}` : '',
    });
    statuses.push({ id, state: states[i % states.length], detail: `Detail of ${id}` });
    indicators.push({ id, cloudProjectId: i % 4 === 0 ? `cloud-${i}` : '', push: i % 2 === 0, pull: i % 5 === 0 });
  }
  return { localProjects, statuses, indicators };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Median milliseconds of one render, and of one render followed by style and layout.
window.runRenderBench = (count, rounds) => {
  resetState();
  document.body.innerHTML = '<div id="app" style="width:720px;height:820px"></div>';
  page.app = document.getElementById('app');
  Object.assign(state, { user: { displayName: 'Bench User' }, authReady: true, projectsReady: true }, machine(count));
  state.selectedId = count > 0 ? state.localProjects[1 % count].id : null;
  const renderOnly = [];
  const withLayout = [];
  for (let i = 0; i < rounds; i += 1) {
    let start = performance.now();
    render();
    renderOnly.push(performance.now() - start);
    start = performance.now();
    render();
    void page.app.offsetHeight;
    withLayout.push(performance.now() - start);
  }
  return { count, render: median(renderOnly), renderAndLayout: median(withLayout) };
};
