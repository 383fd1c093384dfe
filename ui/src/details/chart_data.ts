// The day and night bars of the details panel's chart, one pair per month.
import type { MapInfo } from '../stores/catalogue';
import { realDayNightHours } from '../stores/day_night';
import type { Server } from '../stores/server';

export const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'] as const;

export interface DayNightSeries {
  day: number[];
  night: number[];
}

/**
 * Absent and 0 both mean "unknown" for a factor or a sun time; a value that
 * is not a finite number (NaN, an infinity) has no hours to draw either.
 */
const known = (v: number | null | undefined): v is number => Number.isFinite(v) && v !== 0;

/**
 * The real hours of each month's day and night, or null when the chart is
 * not drawn: a factor or a sun time missing or 0, or the map not found.
 */
export function dayNightSeries(
  server: Pick<Server, 'day_factor' | 'night_factor'>,
  map: MapInfo | undefined,
): DayNightSeries | null {
  const { day_factor: dayFactor, night_factor: nightFactor } = server;
  if (!known(dayFactor) || !known(nightFactor) || map === undefined) return null;
  const { sunrise_jan, sunrise_jul, sunset_jan, sunset_jul } = map;
  if (!known(sunrise_jan) || !known(sunrise_jul) || !known(sunset_jan) || !known(sunset_jul)) return null;
  const series: DayNightSeries = { day: [], night: [] };
  for (let month = 1; month <= 12; month++) {
    const [day, night] = realDayNightHours(
      month,
      sunrise_jan,
      sunrise_jul,
      sunset_jan,
      sunset_jul,
      dayFactor,
      nightFactor,
    );
    series.day.push(day);
    series.night.push(night);
  }
  return series;
}
