import { describe, expect, it } from 'vitest';
import { dayNightHours, realDayNightHours, sunAtMonth } from './day_night';

// Sunrise 8 / sunset 16 in January, 4 / 20 in July.
const MAP = [8, 4, 16, 20] as const;

describe('sunAtMonth', () => {
  it.each([
    [1, 8],
    [7, 4 + 4 / 7],
    [8, 4],
    [9, 4.8],
    [12, 7.2],
  ])('month %i of sunrise 8 → 4 gives %d', (month, hours) => {
    expect(sunAtMonth(month, 8, 4)).toBeCloseTo(hours, 12);
  });

  it('gives the January value at month 1 and the July value at month 8, not at month 7', () => {
    expect(sunAtMonth(1, 6.1, 3.3)).toBe(6.1);
    expect(sunAtMonth(8, 6.1, 3.3)).toBeCloseTo(3.3, 12);
    expect(sunAtMonth(7, 6.1, 3.3)).toBeCloseTo(3.3 + 2.8 / 7, 12);
  });

  it('stays flat when July equals January', () => {
    for (let m = 1; m <= 12; m++) expect(dayNightHours(m, 5.5, 5.5, 20.25, 20.25)).toEqual([14.75, 9.25]);
  });
});

describe('realDayNightHours', () => {
  it.each([
    [1, 8, 16, 2, 2],
    [5, 12.571428571428571, 11.428571428571429, 3.142857142857143, 1.4285714285714286],
    [8, 16, 8, 4, 1],
    [12, 9.6, 14.4, 2.4, 1.8],
  ])('month %i of the worked example: day %d, night %d, real %d and %d', (month, day, night, realDay, realNight) => {
    const [d, n] = dayNightHours(month, ...MAP);
    expect(d).toBeCloseTo(day, 12);
    expect(n).toBeCloseTo(night, 12);
    const [rd, rn] = realDayNightHours(month, ...MAP, 4, 2);
    expect(rd).toBeCloseTo(realDay, 12);
    expect(rn).toBeCloseTo(realNight, 12);
  });

  it.each([
    ['day factor 100 divides the day by 64', 100, 1, [8 / 64, 16 / 64]],
    ['day 10 × night 10 divides the night by 64', 10, 10, [8 / 10, 16 / 64]],
    ['day 64 × night 2 caps the night at 64', 64, 2, [8 / 64, 16 / 64]],
    ['factors 1 and 1 leave the in-game hours', 1, 1, [8, 16]],
    ['the unlimited mark -1 gives negative hours', -1, 1, [-8, -16]],
  ])('%s', (_label, dayFactor, nightFactor, expected) => {
    expect(realDayNightHours(1, ...MAP, dayFactor, nightFactor)).toEqual(expected);
  });
});
