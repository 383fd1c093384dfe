// The list benchmark inside the program's own window (bench/ui_webkit): once
// the rows are drawn, the sort and filter steps; then the frame times of a
// scroll with the mouse wheel, from the first wheel turn down to the first
// turn sideways, which ends it. Each result goes to the program's log as
// one line that the benchmark reads.
import type { PageServices } from '../page_services';
import { recordScrollFrames, runListSteps } from './list_steps';

const ROUNDS = 40;

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

/** The first wheel event whose turn `turned` accepts. */
function wheelTurn(turned: (event: WheelEvent) => boolean): Promise<void> {
  return new Promise((resolve) => {
    const listener = (event: WheelEvent) => {
      if (!turned(event)) return;
      window.removeEventListener('wheel', listener);
      resolve();
    };
    window.addEventListener('wheel', listener, { passive: true });
  });
}

export async function runInWindow(app: PageServices): Promise<void> {
  // The main screen is mounted after the start-up loads; the window draws
  // frames once it is shown.
  while (document.querySelector('[data-testid=server-row]') === null) await nextFrame();
  await nextFrame();
  await nextFrame();
  const steps = runListSteps(app, ROUNDS);
  app.log.info(`list bench steps ${JSON.stringify(steps)}`);

  const down = wheelTurn((event) => event.deltaY !== 0);
  const sideways = wheelTurn((event) => event.deltaX !== 0);
  const frames = recordScrollFrames(down, sideways);
  await nextFrame();
  app.log.info('list bench ready to scroll');
  app.log.info(`list bench frames ${JSON.stringify(await frames)}`);
}
