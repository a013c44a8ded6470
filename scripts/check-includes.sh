#!/usr/bin/env bash
# The programs' own code reaches the operating system, toolkits and libraries only through
# platform/. This fails when a file under common/, client/ or updater/ includes such a header.
set -u
cd "$(dirname "$0")/.."
pattern='#include *[<"](gtk/|gdk/|glib|gio/|webkit|windows\.h|winhttp|shellapi|curl/|sodium|archive\.h|httplib|iconv\.h|unistd\.h|fcntl\.h|sys/|pthread\.h|dlfcn\.h|signal\.h|gumbo|openssl/)'
hits=$(grep -rn -E "$pattern" common client updater 2>/dev/null)
if [ -n "$hits" ]; then
  echo "These files include toolkit, OS or library headers outside platform/:"
  echo "$hits"
  exit 1
fi
echo "include rules: clean"
