#pragma once
// The engine's side of every command the panel calls: the one header the
// shell's dispatcher includes. Every operation takes AppState& first, then
// AppHandle& when it reports (events, notifications, launch at login), then
// the command's arguments in the order the page names them. Each runs to the
// end on the calling thread; failures come back as values.
//
//   list_projects          list_projects(state)
//   get_preferences        get_preferences(state)
//   set_preferences        set_preferences(state, app, preferences)
//   install_project        install_project(state, id, name, github_repo, team)
//   link_folder            link_folder(state, app, folder, name, github_repo, team, cloud_project_id)
//   unlink_folder          unlink_folder(state, id)
//   unlink_project         unlink_project(state, id)
//   set_cloud_project_id   set_cloud_project_id(state, id, cloud_project_id)
//   set_commit_author      set_commit_author(state, name, email)
//   sync_now               sync_now(state, app)
//   sync_indicators        sync_indicators(state)
//   project_statuses       project_statuses(state)
//   project_history        project_history(state, id)
//   project_conflicts      project_conflicts(state, id)
//   resolve_conflict       resolve_conflict(state, id, path, side)
//
// open_folder, open_website, begin_desktop_auth, hold_panel and release_panel
// are the shell's own; open_folder finds its folder in list_projects by id alone.

#include "app/link_folder.h"
#include "app/project_ops.h"
#include "repo/conflicts.h"
#include "repo/project_history.h"
#include "repo/sync_indicators.h"
#include "state/status_report.h"
#include "sync/pulls.h"
