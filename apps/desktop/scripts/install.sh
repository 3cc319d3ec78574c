# Installs the packages of the lock file (sourced). Skipped when what is
# installed is newer than the lock file, as after an earlier install.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --prefer-offline --loglevel=error
fi
