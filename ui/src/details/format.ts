// Texts of the details panel.
import type { Server } from '../stores/server';

/**
 * A number with two decimals, an exact half rounded up (0.125 → "0.13",
 * -0.125 → "-0.12"), never in exponent form. A binary number lies exactly
 * halfway between two hundredths only when it is an odd number of eighths;
 * every other value rounds to its nearest hundredth, as `toFixed` does.
 */
export function twoDecimals(value: number): string {
  // From 1e21 on `toFixed` writes an exponent; such a double is a whole
  // number, which BigInt writes out digit by digit.
  if (Math.abs(value) >= 1e21) return `${BigInt(value)}.00`;
  if (value < 0) {
    const eighths = -value * 8;
    if (Number.isInteger(eighths) && eighths % 2 === 1) {
      // toFixed takes a negative half away from zero; up is towards zero.
      return '-' + (-value - 0.005).toFixed(2);
    }
  }
  return value.toFixed(2);
}

/** "4.00x"; empty when the server reports no factor (or no finite one). */
export function factorText(factor: number | null): string {
  return factor === null || !Number.isFinite(factor) ? '' : `${twoDecimals(factor)}x`;
}

/** "12 of 60", with " +3 queued" when there is a queue. */
export function playersText(server: Pick<Server, 'players' | 'slots' | 'queue'>): string {
  const base = `${server.players} of ${server.slots}`;
  return server.queue !== 0 ? `${base} +${server.queue} queued` : base;
}

export function perspectiveText(is1pp: boolean): string {
  return is1pp ? '1PP' : '3PP';
}

/** The address the game connects to: host ":" game_port. */
export function gameAddress(server: Pick<Server, 'host' | 'game_port'>): string {
  return `${server.host}:${server.game_port}`;
}

/** The address that answers queries: host ":" query_port. */
export function queryAddress(server: Pick<Server, 'host' | 'query_port'>): string {
  return `${server.host}:${server.query_port}`;
}

const two = (n: number) => String(Math.floor(n)).padStart(2, '0');

/** A duration in decimal hours as the chart's tooltip line: "02:17 hours of day". */
export function hoursText(hours: number, half: 'day' | 'night'): string {
  return `${two(hours)}:${two((hours * 60) % 60)} hours of ${half}`;
}
