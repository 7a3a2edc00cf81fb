#!/usr/bin/env python3
"""Holds the shell's reminder times against Python's zoneinfo over the same zone files.

The probe (reminder_probe) answers through the shell's own rules; this script computes the same
answers independently: the fire times and "missed at" labels of daily reminders over 2025-2026
in every zone of the table, and the pause end days in zones whose rules changed after 2022; the
same from 2038 on, where the system's files have written no more transitions and every clock
change comes from the rule a file closes with; and over zone files in zic's "slim" form, which
write few transitions or none, compiled from a rule source of the tests into a folder the probe
reads through TZDIR.

Usage: zone_oracle_test.py PROBE ZIC SLIM_SOURCE SLIM_FOLDER"""
import datetime as dt
import functools
import os
import shutil
import struct
import subprocess
import sys
import unittest
import zoneinfo

SYSTEM_ZONES = '/usr/share/zoneinfo'
zoneinfo.reset_tzpath([SYSTEM_ZONES])
UTC = dt.timezone.utc
PROBE = ZIC = SLIM_SOURCE = SLIM_FOLDER = None

CHANGED_ZONES = [
    'America/Mexico_City', 'Africa/Cairo', 'Asia/Almaty', 'America/Nuuk', 'America/Asuncion',
    'America/Chihuahua', 'Pacific/Fiji', 'Asia/Gaza', 'America/Ciudad_Juarez',
    'America/Coyhaique', 'Asia/Qostanay', 'America/Ojinaga', 'America/Scoresbysund',
    'Antarctica/Vostok', 'Asia/Hebron', 'Europe/Kyiv', 'Pacific/Norfolk', 'America/Godthab',
]


# The zones of the slim rule source, and times of day at and around their clock changes.
SLIM_ZONES = ['America/New_York', 'Europe/Berlin', 'Australia/Sydney', 'Australia/Lord_Howe',
              'Europe/Dublin', 'America/Sao_Paulo', 'Asia/Almaty']
NEAR_CHANGES = ((0, 0), (0, 30), (1, 30), (2, 30), (9, 0), (23, 30))


@functools.cache
def zone_in(folder, name):
    """The zone as zoneinfo reads its file in the folder."""
    with open(os.path.join(folder, name), 'rb') as file:
        return zoneinfo.ZoneInfo.from_file(file, key=name)


def last_written_transition(path):
    """The latest transition a zone file writes in its 64-bit data, as a UTC date-time; None when
    it writes none."""
    with open(path, 'rb') as file:
        data = file.read()
    header = struct.Struct('>4sc15x6l')

    def counts(offset):
        magic, _, isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt = header.unpack_from(
            data, offset)
        assert magic == b'TZif'
        return isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt

    isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt = counts(0)
    second = (header.size + timecnt * 5 + typecnt * 6 + charcnt + leapcnt * 8 + isstdcnt
              + isutcnt)
    timecnt = counts(second)[3]
    if timecnt == 0:
        return None
    last = struct.unpack_from('>q', data, second + header.size + (timecnt - 1) * 8)[0]
    return dt.datetime.fromtimestamp(last, UTC)


class Probe:
    def __init__(self, path, env=None):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, env=env)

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


def expected_fires(zone, hour, minute, after, count):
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
            if got != expected_fires(zone_in(SYSTEM_ZONES, name), 9, 0, after, 730):
                wrong.append(name)
        self.assertEqual(wrong, [])

    def test_times_near_clock_changes_in_changed_zones(self):
        after = dt.datetime(2024, 12, 31, 12, 0, tzinfo=UTC)
        for name in CHANGED_ZONES:
            for hour, minute in ((0, 0), (0, 30), (1, 30), (2, 30), (23, 30)):
                with self.subTest(zone=name, time=f'{hour:02}:{minute:02}'):
                    got = self.probe.ask(
                        f'fires {name} {hour:02}:{minute:02} {utc_text(after)} 730')
                    self.assertEqual(
                        got, expected_fires(zone_in(SYSTEM_ZONES, name), hour, minute, after, 730))

    def test_pause_end_days_in_changed_zones(self):
        days = (dt.date(2025, 3, 15), dt.date(2025, 7, 1), dt.date(2026, 1, 15),
                dt.date(2026, 7, 1), dt.date(2026, 10, 30))
        check_pause_end_days(self, self.probe, SYSTEM_ZONES, CHANGED_ZONES, days)

    def test_daily_reminders_from_2038_on_in_every_zone(self):
        # The system's files write transitions up to 2037; later ones come from the rule each
        # file closes with. Zones whose clocks still change are followed through 2040, the others
        # (one offset from then on) for a month.
        after = dt.datetime(2037, 12, 31, 12, 0, tzinfo=UTC)
        wrong = []
        for name in self.names:
            zone = zone_in(SYSTEM_ZONES, name)
            count = 1096 if changes_clocks_in(zone, 2039) else 31
            got = self.probe.ask(f'fires {name} 09:00 {utc_text(after)} {count}')
            if got != expected_fires(zone, 9, 0, after, count):
                wrong.append(name)
        self.assertEqual(wrong, [])

    def test_times_near_clock_changes_from_2038_on(self):
        after = dt.datetime(2037, 12, 31, 12, 0, tzinfo=UTC)
        check_times_near_changes(self, self.probe, SYSTEM_ZONES, CHANGED_ZONES + SLIM_ZONES,
                                 after, 1096)


def changes_clocks_in(zone, year):
    offsets = {dt.datetime(year, month, 1, tzinfo=zone).utcoffset() for month in (1, 4, 7, 10)}
    return len(offsets) > 1


def check_times_near_changes(test, probe, folder, names, after, count):
    for name in names:
        for hour, minute in NEAR_CHANGES:
            with test.subTest(zone=name, time=f'{hour:02}:{minute:02}'):
                got = probe.ask(f'fires {name} {hour:02}:{minute:02} {utc_text(after)} {count}')
                test.assertEqual(got, expected_fires(zone_in(folder, name), hour, minute, after,
                                                     count))


def check_pause_end_days(test, probe, folder, names, days):
    for name in names:
        zone = zone_in(folder, name)
        for day in days:
            midnight = instants_of(dt.datetime(day.year, day.month, day.day), zone)
            if not midnight:
                continue
            for until, end in ((midnight[0], day),
                               (midnight[0] + dt.timedelta(seconds=1),
                                day + dt.timedelta(days=1)),
                               (midnight[0] - dt.timedelta(seconds=1), day)):
                with test.subTest(zone=name, until=utc_text(until)):
                    test.assertEqual(probe.ask(f'pause {name} {utc_text(until)}'),
                                     [end.isoformat()])


class SlimZoneFilesTest(unittest.TestCase):
    """The same answers over zone files compiled with `zic -b slim`, read through TZDIR."""

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(SLIM_FOLDER, ignore_errors=True)
        os.makedirs(SLIM_FOLDER)
        subprocess.run([ZIC, '-b', 'slim', '-d', SLIM_FOLDER, SLIM_SOURCE], check=True)
        cls.probe = Probe(PROBE, env={**os.environ, 'TZDIR': SLIM_FOLDER})

    @classmethod
    def tearDownClass(cls):
        cls.probe.close()

    def test_files_leave_the_clock_changes_to_their_closing_rule(self):
        for name in SLIM_ZONES:
            last = last_written_transition(os.path.join(SLIM_FOLDER, name))
            if name == 'America/Sao_Paulo':
                # Its rules start in 2031: the file writes the first changes, the rule the rest.
                self.assertIsNotNone(last, name)
                self.assertLess(last.year, 2035, name)
            elif last is not None:
                self.assertLess(last.year, 2025, name)
        new_york = zone_in(SLIM_FOLDER, 'America/New_York')
        self.assertEqual(dt.datetime(2026, 1, 15, tzinfo=new_york).utcoffset(),
                         dt.timedelta(hours=-5))
        self.assertEqual(dt.datetime(2026, 7, 15, tzinfo=new_york).utcoffset(),
                         dt.timedelta(hours=-4))

    def test_daily_reminders_follow_the_closing_rule(self):
        for after in (dt.datetime(2024, 12, 31, 12, 0, tzinfo=UTC),
                      dt.datetime(2030, 12, 31, 12, 0, tzinfo=UTC),
                      dt.datetime(2037, 12, 31, 12, 0, tzinfo=UTC)):
            check_times_near_changes(self, self.probe, SLIM_FOLDER, SLIM_ZONES, after, 1096)

    def test_pause_end_days(self):
        days = (dt.date(2026, 3, 29), dt.date(2026, 10, 4), dt.date(2032, 2, 14),
                dt.date(2038, 7, 1), dt.date(2040, 11, 4))
        check_pause_end_days(self, self.probe, SLIM_FOLDER, SLIM_ZONES, days)

    def test_a_zone_without_a_file_in_the_folder_makes_no_reminders(self):
        # Only the folder TZDIR names is read: the system's file of the zone is not.
        self.assertTrue(os.path.exists(os.path.join(SYSTEM_ZONES, 'Europe/Paris')))
        self.assertEqual(self.probe.ask('fires Europe/Paris 09:00 2026-01-01T00:00:00Z 3'), [])
        self.assertEqual(len(self.probe.ask('fires UTC 09:00 2026-01-01T00:00:00Z 3')), 3)


if __name__ == '__main__':
    PROBE, ZIC, SLIM_SOURCE, SLIM_FOLDER = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main()
