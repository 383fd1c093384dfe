import { describe, expect, it } from 'vitest';
import { COUNTRY_NAMES, countryName } from './country_names';

// The rows whose wording the panel depends on, exactly.
const LISTED: Record<string, string> = {
  CG: 'Congo',
  CD: 'Congo',
  VG: 'Virgin Islands',
  VI: 'Virgin Islands',
  US: 'United States',
  UM: 'United States',
  KP: 'North Korea',
  KR: 'South Korean',
  GB: 'United Kingdom',
  RU: 'Russia',
  CZ: 'Czech Republic',
  CV: 'Cape Verde',
  MK: 'Macedonia',
  SZ: 'Swaziland',
  TR: 'Turkey',
  VA: 'Vatican',
  LA: 'Laos',
  SY: 'Syria',
  VN: 'Vietnam',
  BN: 'Brunei Darussalam',
  MO: 'Macao',
  PS: 'Palestine',
  FK: 'Falkland Islands',
  TL: 'Timor-Leste',
  CI: "Côte d'Ivoire",
  CW: 'Curaçao',
  RE: 'Réunion',
  AX: 'Åland Islands',
  BL: 'Saint Barthélemy',
  MF: 'Saint Martin',
  SX: 'Sint Maarten',
  PN: 'Pitcairn',
  BQ: 'Bonaire, Sint Eustatius and Saba',
  SH: 'Saint Helena, Ascension and Tristan da Cunha',
  CC: 'Cocos (Keeling) Islands',
  IO: 'British Indian Ocean Territory',
  HM: 'Heard Island and McDonald Islands',
  GS: 'South Georgia and the South Sandwich Islands',
  DE: 'Germany',
  BO: 'Bolivia',
  IR: 'Iran',
  MD: 'Moldova',
  TW: 'Taiwan',
  TZ: 'Tanzania',
  VE: 'Venezuela',
  FM: 'Micronesia',
};

describe('CountryNames', () => {
  it('has one row for each of the 249 codes', () => {
    const codes = Object.keys(COUNTRY_NAMES);
    expect(codes).toHaveLength(249);
    for (const code of codes) expect(code).toMatch(/^[A-Z]{2}$/);
    for (const name of Object.values(COUNTRY_NAMES)) expect(name.trim()).not.toBe('');
  });

  it('gives the listed rows exactly', () => {
    for (const [code, name] of Object.entries(LISTED)) expect([code, countryName(code)]).toEqual([code, name]);
  });

  it.each([
    ['XK', 'XK'],
    ['de', 'de'],
    ['toString', 'toString'],
    [null, ''],
  ])('shows %s as "%s"', (code, shown) => {
    expect(countryName(code)).toBe(shown);
  });
});
