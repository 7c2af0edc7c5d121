#!/usr/bin/env python3
"""Checks the framework's week numbering against Python's own calendar (datetime.isocalendar).

The numbering is ISO 8601 kept inside the calendar year: 1 to 3 January that ISO puts in the last
week of the year before are week 1, 29 to 31 December that ISO puts in week 1 of the next year are
in the year's last week. DataSemana(w, 'I', y) is the first day of week w inside year y (1 January
for week 1), a week outside 1..weeks(y) giving its nearest week."""
import datetime
import subprocess
import sys

DAYS = ["Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado", "Domingo"]  # isoweekday 1..7


def weeks_in(year):
    return datetime.date(year, 12, 28).isocalendar()[1]


def expected_week(d):
    iso_year, iso_week, _ = d.isocalendar()
    if iso_year < d.year:
        return 1
    if iso_year > d.year:
        return weeks_in(d.year)
    return iso_week


def expected_first_day(year, week):
    week = min(max(week, 1), weeks_in(year))
    if week == 1:
        return datetime.date(year, 1, 1)
    return datetime.date.fromisocalendar(year, week, 1)


def main():
    tool, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    out = subprocess.run([tool, str(first), str(last)], check=True, capture_output=True).stdout.decode("utf-8")
    errors = []
    days = weeks = 0
    got_week = {}
    for line in out.splitlines():
        kind, *rest = line.split(" ")
        if kind == "D":
            d = datetime.date.fromisoformat(rest[0])
            week, name = int(rest[1]), rest[2]
            got_week[d] = week
            days += 1
            if week != expected_week(d):
                errors.append(f"NumeroSemana({d}) = {week}, expected {expected_week(d)}")
            if not 1 <= week <= 53:
                errors.append(f"NumeroSemana({d}) = {week} is outside 1..53")
            if name != DAYS[d.isoweekday() - 1]:
                errors.append(f"NomeSemana({d}) = {name}, expected {DAYS[d.isoweekday() - 1]}")
        elif kind == "W":
            year, week, day = int(rest[0]), int(rest[1]), datetime.date.fromisoformat(rest[2])
            weeks += 1
            if day != expected_first_day(year, week):
                errors.append(f"DataSemana({week}, 'I', {year}) = {day}, expected {expected_first_day(year, week)}")
            if day.year != year:
                errors.append(f"DataSemana({week}, 'I', {year}) = {day} is in another year")
            if 1 <= week <= weeks_in(year) and got_week.get(day) != week:
                errors.append(f"NumeroSemana(DataSemana({week}, 'I', {year})) = {got_week.get(day)}")
    for year in range(first, last + 1):
        last_day = got_week.get(datetime.date(year, 12, 31))
        if last_day != weeks_in(year):
            errors.append(f"31/12/{year} is in week {last_day}, the year has {weeks_in(year)}")
    expected_days = (datetime.date(last, 12, 31) - datetime.date(first, 1, 1)).days + 1
    if days != expected_days or weeks != 55 * (last - first + 1):
        errors.append(f"dump holds {days} days and {weeks} weeks, expected {expected_days} and {55 * (last - first + 1)}")
    for e in errors[:20]:
        print(e)
    print(f"{days} days, {weeks} weeks checked, {len(errors)} differences")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
