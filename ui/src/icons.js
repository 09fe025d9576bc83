// The panel's small icons, drawn on a 24-unit grid in the text colour. All are decorative:
// the control around each one carries the accessible name.

const stroked = (body) =>
  `<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="2" ` +
  `stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">${body}</svg>`;

export const plusIcon = stroked('<path d="M12 5v14M5 12h14"/>');

export const outwardIcon = stroked(
  '<path d="M14 4h6v6"/><path d="M20 4l-8.5 8.5"/>' +
    '<path d="M18 14v4.5A1.5 1.5 0 0 1 16.5 20h-11A1.5 1.5 0 0 1 4 18.5v-11A1.5 1.5 0 0 1 5.5 6H10"/>',
);

export const checkCircleIcon = stroked('<circle cx="12" cy="12" r="9"/><path d="M8.2 12.4l2.5 2.5 5.1-5.3"/>');

export const linkOffIcon = stroked(
  '<path d="M10.5 13.5a3.6 3.6 0 0 1 0-5.1l2.4-2.4a3.6 3.6 0 0 1 5.1 5.1l-1.2 1.2"/>' +
    '<path d="M13.5 10.5a3.6 3.6 0 0 1 0 5.1l-2.4 2.4a3.6 3.6 0 0 1-5.1-5.1l1.2-1.2"/>' +
    '<path d="M4 4l16 16"/>',
);

export const githubIcon =
  '<svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false">' +
  '<circle cx="12" cy="12" r="10.2" fill="none" stroke="currentColor" stroke-width="1.6"/>' +
  '<path fill="currentColor" d="M7.3 8.3 7.7 5.4l2.3 1.7q2-.5 4 0l2.3-1.7.4 2.9q1.3 1.6.9 3.9-.6 3.3-5.6 3.4-5-.1-5.6-3.4-.4-2.3.9-3.9Z"/>' +
  '<path fill="currentColor" d="M10 15.2h4v6.6a10.2 10.2 0 0 1-4 0Z"/>' +
  '</svg>';
