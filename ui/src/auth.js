// Where the page learns who is signed in. Until a cloud client is wired in here, the
// first and only delivery is "signed out", so the sign-in card shows.
export function watchAuth(deliver) {
  deliver(null);
}

// The page's start steps that belong to the cloud side: its event listeners (registered
// after the page's own) and its deep links. Nothing to do without a cloud client.
export async function listenCloudEvents() {}

export async function handleStartDeepLinks() {}
