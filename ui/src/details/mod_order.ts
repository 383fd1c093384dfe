// The order of a server's mods in the details panel, which is also the order
// sent to `launch`: the subscribed ones first, then the others; within each
// group by catalogue name in UTF-16 code-unit order (case-sensitive), a mod
// missing from the catalogue by its id; ties keep the server's order.
import orderBy from 'lodash-es/orderBy';

export interface ModOrderSources {
  isSubscribed(id: number): boolean;
  modNames: ReadonlyMap<number, string>;
}

/** The name a mod is shown and ordered by: its catalogue name, else its id. */
export function modLabel(id: number, names: ReadonlyMap<number, string>): string {
  return names.get(id) ?? String(id);
}

export function orderMods(mods: readonly number[] | null | undefined, sources: ModOrderSources): number[] {
  return orderBy(
    mods ?? [],
    [(id: number) => !sources.isSubscribed(id), (id: number) => modLabel(id, sources.modNames)],
    ['asc', 'asc'],
  );
}
