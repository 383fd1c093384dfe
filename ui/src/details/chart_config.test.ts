import { describe, expect, it } from 'vitest';
import { chartConfig, tooltipLine } from './chart_config';

describe('day and night chart configuration', () => {
  const config = chartConfig({ day: Array(12).fill(2.2857), night: Array(12).fill(13) });

  it('draws Jan to Dec with a Day and a Night bar in the panel colours at 144/255', () => {
    expect(config.data.labels).toEqual([
      'Jan',
      'Feb',
      'Mar',
      'Apr',
      'May',
      'Jun',
      'Jul',
      'Aug',
      'Sep',
      'Oct',
      'Nov',
      'Dec',
    ]);
    const [day, night] = config.data.datasets;
    expect([day.label, day.backgroundColor]).toEqual(['Day', `rgba(147, 197, 253, ${144 / 255})`]);
    expect([night.label, night.backgroundColor]).toEqual(['Night', `rgba(37, 99, 235, ${144 / 255})`]);
  });

  it('runs the axis from 0 to 12 by 1, without a legend, at 5:1', () => {
    const { scales, plugins, aspectRatio } = config.options!;
    expect(scales!.y).toMatchObject({ min: 0, max: 12, ticks: { stepSize: 1 } });
    expect(plugins!.legend!.display).toBe(false);
    expect(aspectRatio).toBe(5);
    const axis = { ticks: [] as Array<{ value: number }> };
    (scales!.y as { afterBuildTicks: (a: typeof axis) => void }).afterBuildTicks(axis);
    expect(axis.ticks.map((t) => t.value)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  });

  it('writes the tooltip as hours and minutes of day or night', () => {
    expect(tooltipLine({ datasetIndex: 0, parsed: { x: 0, y: 2.2857 } } as never)).toBe('02:17 hours of day');
    expect(tooltipLine({ datasetIndex: 1, parsed: { x: 3, y: 13 } } as never)).toBe('13:00 hours of night');
  });
});
