// Pure text helpers of the panel: escaping, labels and the short forms of records.

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Every value from the state, a command result, a website document or the user
// record goes through here before it enters markup, as text or as an attribute.
export function escapeHtml(value) {
  return String(value ?? '').replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

// A rejection carries an Error or a plain value (the backend rejects with text).
export function errorText(reason) {
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object' && typeof reason.message === 'string') return reason.message;
  return String(reason);
}

export function userName(user) {
  return user?.displayName || user?.email || 'Signed in';
}

export function initials(user) {
  const source = user?.displayName || user?.email || '?';
  return String(source)
    .split(/[\s@]+/)
    .filter((piece) => piece !== '')
    .slice(0, 2)
    .map((piece) => Array.from(piece)[0].toUpperCase())
    .join('');
}

// Markup of the push/pull marks; the counts are numbers, so only fixed text enters it.
export function syncMarks(push, pull) {
  let out = '';
  if (push > 0) {
    out += `<span class="sync-mark up" title="${push} to push"><span aria-hidden="true">⤴</span>${push}</span>`;
  }
  if (pull > 0) {
    out += `<span class="sync-mark down" title="${pull} to pull"><span aria-hidden="true">⤵</span>${pull}</span>`;
  }
  return out;
}

function stripPrefix(text, prefix) {
  return text.toLowerCase().startsWith(prefix.toLowerCase()) ? text.slice(prefix.length) : text;
}

// The browser address of a repository given in any of the forms a user or the
// website stores: owner/repo, owner/repo.git, git@host:owner/repo.git, host/owner/repo, https://...
export function githubWebAddress(githubRepo, webBase, host) {
  let text = String(githubRepo ?? '').trim();
  if (text.endsWith('.git')) text = text.slice(0, -'.git'.length);
  if (/^https?:\/\//i.test(text)) return text;
  text = stripPrefix(text, `git@${host}:`);
  text = stripPrefix(text, `${host}/`);
  return `${webBase}/${text}`;
}

export function shortHash(sha) {
  return String(sha ?? '').slice(0, 7);
}

// 2024-05-01T10:20:30Z and 2024-05-01T10:20:30+02:00 both show as 2024-05-01 10:20:30.
export function historyTime(timestamp) {
  return String(timestamp ?? '')
    .replace('T', ' ')
    .replace(/(Z|[+-]\d\d:\d\d)$/, '');
}

export function fileList(files) {
  return (Array.isArray(files) ? files : [])
    .map(String)
    .filter((path) => !path.endsWith('/_history.json'))
    .slice(0, 4)
    .join(', ');
}

export const CLIP_LENGTH = 4000;

export function clipSide(text) {
  const trimmed = String(text ?? '').trim();
  if (trimmed === '') return '(empty)';
  if (trimmed.length > CLIP_LENGTH) return `${trimmed.slice(0, CLIP_LENGTH)}\n…`;
  return trimmed;
}

export const INTERVAL_MIN_SECS = 30;
export const INTERVAL_MAX_SECS = 600;
export const INTERVAL_DEFAULT_SECS = 300;

export const INTERVAL_REFUSAL = 'Enter a number of seconds from 30 to 600.';

// The wait field as the stored milliseconds, limited to 30..600 seconds; null for an
// empty field or text that is no number, which is refused rather than saved as some
// other wait. Without the field the default applies. The product is rounded because
// the backend takes whole milliseconds only.
export function intervalMs(fieldValue) {
  if (fieldValue === undefined || fieldValue === null) return INTERVAL_DEFAULT_SECS * 1000;
  const text = String(fieldValue).trim();
  const secs = text === '' ? NaN : Number(text);
  if (!Number.isFinite(secs)) return null;
  return Math.round(Math.min(INTERVAL_MAX_SECS, Math.max(INTERVAL_MIN_SECS, secs)) * 1000);
}

export function intervalSecs(prefs) {
  const ms = Number(prefs?.debounce_ms ?? INTERVAL_DEFAULT_SECS * 1000);
  return Number.isFinite(ms) ? Math.round(ms / 1000) : INTERVAL_DEFAULT_SECS;
}

export const SYNC_MODE_HINTS = {
  manual: 'Nothing commits until you press Sync.',
  auto: 'Commits and pushes after the wait below.',
};
