#!/usr/bin/env python3
"""Holds the shell's reminder times against Python's zoneinfo over the same system zone files.

The probe (reminder_probe) answers through the shell's own rules; this script computes the same
answers independently: the fire times and "missed at" labels of daily reminders over 2025-2026
in every zone of the table, and the pause end days in zones whose rules changed after 2022."""
import datetime as dt
import subprocess
import sys
import unittest
import zoneinfo

zoneinfo.reset_tzpath(['/usr/share/zoneinfo'])
UTC = dt.timezone.utc
PROBE = None

CHANGED_ZONES = [
    'America/Mexico_City', 'Africa/Cairo', 'Asia/Almaty', 'America/Nuuk', 'America/Asuncion',
    'America/Chihuahua', 'Pacific/Fiji', 'Asia/Gaza', 'America/Ciudad_Juarez',
    'America/Coyhaique', 'Asia/Qostanay', 'America/Ojinaga', 'America/Scoresbysund',
    'Antarctica/Vostok', 'Asia/Hebron', 'Europe/Kyiv', 'Pacific/Norfolk', 'America/Godthab',
]


class Probe:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)

    def ask(self, question):
        self.process.stdin.write(question + '\n')
        self.process.stdin.flush()
        lines = []
        for line in self.process.stdout:
            line = line.rstrip('\n')
            if line == 'end':
                return lines
            lines.append(line)
        raise RuntimeError('the probe ended early')

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def instants_of(local, zone):
    """The UTC instants a naive local date-time names in the zone: none, one or two (sorted)."""
    found = set()
    for fold in (0, 1):
        instant = local.replace(tzinfo=zone, fold=fold).astimezone(UTC)
        if instant.astimezone(zone).replace(tzinfo=None) == local:
            found.add(instant)
    return sorted(found)


def fire_of_day(day, hour, minute, zone):
    """The instant a daily slot fires on a local day, by the reading of a local time in a gap
    with the offset in force three hours before it; None when that is in a gap too."""
    local = dt.datetime(day.year, day.month, day.day, hour, minute)
    found = instants_of(local, zone)
    if found:
        return found[0]
    before = instants_of(local - dt.timedelta(hours=3), zone)
    if not before:
        return None
    offset = before[0].astimezone(zone).utcoffset()
    return (local - offset).replace(tzinfo=UTC)


def expected_fires(zone_name, hour, minute, after, count):
    zone = zoneinfo.ZoneInfo(zone_name)
    day = after.astimezone(zone).date() - dt.timedelta(days=1)
    out = []
    while len(out) < count:
        fire = fire_of_day(day, hour, minute, zone)
        if fire is not None and fire > after:
            label = fire.astimezone(zone).strftime('%H:%M')
            out.append(fire.strftime('%Y-%m-%dT%H:%M:%SZ') + ' ' + label)
            after = fire
        day += dt.timedelta(days=1)
    return out


def utc_text(instant):
    return instant.astimezone(UTC).strftime('%Y-%m-%dT%H:%M:%SZ')


class ZoneOracleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.probe = Probe(PROBE)
        cls.names = cls.probe.ask('names')

    @classmethod
    def tearDownClass(cls):
        cls.probe.close()

    def test_table_names_are_zones_of_the_system(self):
        self.assertEqual(len(self.names), 597)
        known = zoneinfo.available_timezones()
        self.assertEqual([n for n in self.names if n not in known], [])
        for name in ('America/Ciudad_Juarez', 'America/Coyhaique'):
            self.assertIn(name, self.names)

    def test_daily_reminders_fire_at_local_nine_in_every_zone(self):
        after = dt.datetime(2024, 12, 31, 12, 0, tzinfo=UTC)
        wrong = []
        for name in self.names:
            got = self.probe.ask(f'fires {name} 09:00 {utc_text(after)} 730')
            if got != expected_fires(name, 9, 0, after, 730):
                wrong.append(name)
        self.assertEqual(wrong, [])

    def test_times_near_clock_changes_in_changed_zones(self):
        after = dt.datetime(2024, 12, 31, 12, 0, tzinfo=UTC)
        for name in CHANGED_ZONES:
            for hour, minute in ((0, 0), (0, 30), (1, 30), (2, 30), (23, 30)):
                with self.subTest(zone=name, time=f'{hour:02}:{minute:02}'):
                    got = self.probe.ask(
                        f'fires {name} {hour:02}:{minute:02} {utc_text(after)} 730')
                    self.assertEqual(got, expected_fires(name, hour, minute, after, 730))

    def test_pause_end_days_in_changed_zones(self):
        for name in CHANGED_ZONES:
            zone = zoneinfo.ZoneInfo(name)
            for day in (dt.date(2025, 3, 15), dt.date(2025, 7, 1), dt.date(2026, 1, 15),
                        dt.date(2026, 7, 1), dt.date(2026, 10, 30)):
                midnight = instants_of(dt.datetime(day.year, day.month, day.day), zone)
                if not midnight:
                    continue
                for until, end in ((midnight[0], day),
                                   (midnight[0] + dt.timedelta(seconds=1),
                                    day + dt.timedelta(days=1)),
                                   (midnight[0] - dt.timedelta(seconds=1), day)):
                    with self.subTest(zone=name, until=utc_text(until)):
                        self.assertEqual(self.probe.ask(f'pause {name} {utc_text(until)}'),
                                         [end.isoformat()])


if __name__ == '__main__':
    PROBE = sys.argv.pop(1)
    unittest.main()
