"""The demo's account: fills the signed-in person's account on the stand-in of the maker's services
with the fixture's demo (pins, own apps, the reminders some apps offer and a one-off reminder due
in about two minutes) and prints one line that says what it holds and when the reminder is due.

    demo_account.py ZONE       (inside scripts/demo.sh's session; ZONE: the desktop's time zone)
"""

import datetime
import sys
import time
import zoneinfo

import testbed

SOON_MINUTES = 2


def soon_reminder_due(account):
    """When the account's one-off reminder is due, in seconds since the epoch; None without one."""
    for app in account["schedules"]:
        for schedule in app["schedules"]:
            rule = schedule.get("rule") or {}
            if rule.get("kind") == "once":
                at = datetime.datetime.fromisoformat(rule["at"])
                return at.replace(tzinfo=zoneinfo.ZoneInfo(schedule["tz"])).timestamp()
    return None


def minute(seconds_since_epoch):
    return time.strftime("%H:%M", time.localtime(seconds_since_epoch))


def main():
    account = testbed.Mock().seed_demo(tz=sys.argv[1], soon_minutes=SOON_MINUTES)
    due = soon_reminder_due(account)
    print(f"demo: signed-in account {testbed.USER['email']}:"
          f" pins {[p['slug'] for p in account['pins']]},"
          f" own apps {[a['slug'] for a in account['apps']]},"
          f" reminders of {[a['app'] for a in account['schedules']]}"
          f" (one due at {minute(due)})", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
