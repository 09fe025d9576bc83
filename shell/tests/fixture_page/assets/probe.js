// Records every policy refusal of the page, for the tests to read.
window.__violations = [];
document.addEventListener("securitypolicyviolation", (e) => {
  window.__violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI });
});
window.__ownScriptRan = true;
