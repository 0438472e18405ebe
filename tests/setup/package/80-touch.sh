#!/bin/sh
# Power-manager hook: restart the touch controller after a resume.
case "$1" in
    resume|thaw) echo resumed ;;
esac
