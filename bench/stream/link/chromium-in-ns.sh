#!/bin/sh
# The browser on the client side of the constrained link: Chromium in the network namespace
# QV_LINK_CLIENT_NS (playwright talks to it over inherited pipes, which cross namespaces).
exec ip netns exec "$QV_LINK_CLIENT_NS" /usr/bin/chromium "$@"
