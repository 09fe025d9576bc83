// The website's projects of one user, live. This is the one module that wraps the
// document query, so the emulator suite can put a double in its place where no
// document database emulator runs.
import { watchWhereEqual } from './cloud.js';

// onRecords receives every snapshot as records: the document id as `id` first,
// then the fields (a stored `id` field wins over the document id). Answers the
// function that ends the subscription.
export function watchProjects(uid, onRecords, onError) {
  return watchWhereEqual(
    'projects',
    'ownerUid',
    uid,
    (docs) => onRecords(docs.map((doc) => ({ id: doc.id, ...doc.data }))),
    onError,
  );
}
