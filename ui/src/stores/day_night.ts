// How long an in-game day and night last, month by month, from a map's
// sunrise and sunset in January and July and a server's time acceleration.
// Hours are decimal numbers (7.5 is 07:30); months run from 1 to 12. All of
// it is plain 64-bit arithmetic: no rounding, no checks (a factor of 0
// divides by zero, a negative one gives negative hours).

/** The largest divisor the game applies to either half of the day. */
export const MAX_ACCELERATION = 64;

/**
 * A sun time at a month: a straight line from the January value at month 1
 * to the July value at month 8 (seven steps), then back towards January over
 * five steps, which it would reach at a thirteenth month.
 */
export function sunAtMonth(month: number, jan: number, jul: number): number {
  if (month <= 8) return jan + ((jan - jul) / 7) * (1 - month);
  return jul + ((month - 8) * (jan - jul)) / 5;
}

/** [day hours, night hours] of the in-game day at a month. */
export function dayNightHours(
  month: number,
  sunriseJan: number,
  sunriseJul: number,
  sunsetJan: number,
  sunsetJul: number,
): [number, number] {
  const sunrise = sunAtMonth(month, sunriseJan, sunriseJul);
  const sunset = sunAtMonth(month, sunsetJan, sunsetJul);
  const day = sunset - sunrise;
  return [day, 24 - day];
}

/**
 * [real hours of the day, real hours of the night] at a month. The night
 * acceleration acts on top of the day acceleration; both divisors are capped.
 */
export function realDayNightHours(
  month: number,
  sunriseJan: number,
  sunriseJul: number,
  sunsetJan: number,
  sunsetJul: number,
  dayFactor: number,
  nightFactor: number,
): [number, number] {
  const [day, night] = dayNightHours(month, sunriseJan, sunriseJul, sunsetJan, sunsetJul);
  const dayDivisor = Math.min(dayFactor, MAX_ACCELERATION);
  const nightDivisor = Math.min(dayFactor * nightFactor, MAX_ACCELERATION);
  return [day / dayDivisor, night / nightDivisor];
}
