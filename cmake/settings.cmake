# Build settings shared by the native build and the page's build. The maker's own
# hosts and cloud values default to placeholders under .invalid, which never
# resolve; a release build sets them on the cmake command line.

# Identity, fixed for the product (the version is the project's).
set(QUENBY_IDENTIFIER "dev.quenbydocs.desktop")
set(QUENBY_PACKAGE_NAME "quenby-docs-desktop")
set(QUENBY_DESCRIPTION "Quenby Dade tray sync helper for Markdown documentation")

set(QUENBY_GITHUB_HOST "github.com" CACHE STRING "Host of GitHub's web and git service")
set(QUENBY_PLACEHOLDER_EMAIL "desktop@quenbydocs.invalid" CACHE STRING
    "Commit e-mail when none is stored; must have e-mail form for git")

set(QUENBY_WEB_APP_URL "https://app.quenbydocs.invalid" CACHE STRING
    "The web application's https address, without a path")
set(QUENBY_SIGNIN_URL "${QUENBY_WEB_APP_URL}/desktop-auth/" CACHE STRING
    "The website's desktop sign-in page")

# The Debian package's maintainer, as "Name <address>".
set(QUENBY_PACKAGE_MAINTAINER "Quenby Dade desktop developers <desktop@quenbydocs.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

# The cloud project (the page's web client configuration).
set(QUENBY_FIREBASE_API_KEY_PLACEHOLDER "AIzaPlaceholderPlaceholderPlaceholder00")
set(QUENBY_FIREBASE_PROJECT_ID_PLACEHOLDER "quenby-placeholder")
set(QUENBY_FIREBASE_API_KEY "${QUENBY_FIREBASE_API_KEY_PLACEHOLDER}" CACHE STRING "Browser API key (public)")
set(QUENBY_FIREBASE_AUTH_DOMAIN "auth.quenbydocs.invalid" CACHE STRING "Hosted authentication domain")
set(QUENBY_FIREBASE_PROJECT_ID "${QUENBY_FIREBASE_PROJECT_ID_PLACEHOLDER}" CACHE STRING "Cloud project id")
set(QUENBY_FIREBASE_STORAGE_BUCKET "storage.quenbydocs.invalid" CACHE STRING "Storage bucket")
set(QUENBY_FIREBASE_MESSAGING_SENDER_ID "000000000000" CACHE STRING "Sender number")
set(QUENBY_FIREBASE_APP_ID "1:000000000000:web:0000000000000000000000" CACHE STRING "Web app id")
option(QUENBY_PAGE_FOR_EMULATORS "Build the page against the local cloud emulators on 127.0.0.1" OFF)
# Sign-in needs the real key and project: a page built with either placeholder
# says that it has no cloud settings and sends nothing (one built for the
# emulators has them there).
if(QUENBY_FIREBASE_API_KEY STREQUAL QUENBY_FIREBASE_API_KEY_PLACEHOLDER OR
   QUENBY_FIREBASE_PROJECT_ID STREQUAL QUENBY_FIREBASE_PROJECT_ID_PLACEHOLDER)
  set(QUENBY_CLOUD_PLACEHOLDERS 1)
else()
  set(QUENBY_CLOUD_PLACEHOLDERS 0)
endif()

# Public hosts of the cloud service and the web-font service, as the policy names them.
set(QUENBY_CLOUD_API_DOMAIN "googleapis.com" CACHE STRING "Cloud backend API domain (subdomains allowed)")
set(QUENBY_CLOUD_RTDB_DOMAIN "firebaseio.com" CACHE STRING "Realtime-database domain (subdomains allowed)")
set(QUENBY_CLOUD_FUNCTIONS_DOMAIN "cloudfunctions.net" CACHE STRING "Functions domain (subdomains allowed)")
set(QUENBY_IDENTITY_TOOLKIT_HOST "identitytoolkit.googleapis.com" CACHE STRING "Authentication API host")
set(QUENBY_SECURE_TOKEN_HOST "securetoken.googleapis.com" CACHE STRING "Secure-token API host")
set(QUENBY_FIRESTORE_HOST "firestore.googleapis.com" CACHE STRING "Document database API host")
set(QUENBY_CLOUD_GENERAL_API_HOST "www.googleapis.com" CACHE STRING "General API host")
set(QUENBY_FONT_STYLE_HOST "fonts.googleapis.com" CACHE STRING "Web-font style sheet host")
set(QUENBY_FONT_FILE_HOST "fonts.gstatic.com" CACHE STRING "Web-font file host")

# The content security policy of the program's pages, composed once from the hosts above.
# A host source carries no path or port, so the web application appears by its host alone.
string(REGEX REPLACE "^[A-Za-z][A-Za-z0-9+.-]*://([^/:?#]+).*$" "\\1" QUENBY_WEB_APP_HOST "${QUENBY_WEB_APP_URL}")
# The native build serves it with every page; the page's browser tests serve the same line.
set(QUENBY_CONTENT_SECURITY_POLICY
  "default-src 'self'; connect-src 'self' https://*.${QUENBY_CLOUD_API_DOMAIN} https://*.${QUENBY_CLOUD_RTDB_DOMAIN} https://*.${QUENBY_CLOUD_FUNCTIONS_DOMAIN} https://${QUENBY_IDENTITY_TOOLKIT_HOST} https://${QUENBY_SECURE_TOKEN_HOST} https://${QUENBY_FIRESTORE_HOST} https://${QUENBY_CLOUD_GENERAL_API_HOST} https://${QUENBY_FIREBASE_AUTH_DOMAIN} https://${QUENBY_WEB_APP_HOST} http://127.0.0.1:* http://localhost:*; script-src 'self'; style-src 'self' 'unsafe-inline' https://${QUENBY_FONT_STYLE_HOST}; img-src 'self' data: https:; font-src 'self' data: https://${QUENBY_FONT_FILE_HOST}")
