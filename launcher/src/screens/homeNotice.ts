import type { PinsStatus } from '../catalog/personal';
import type { CatalogState } from '../catalog/source';

// Which one notice Home shows about its lists. Home fetches three lists from the same service; when
// it is out of reach all three fail at once, and one notice with one "Try again" says so (with the
// age of what is shown) instead of one banner per list.

export type NoticeTone = 'error' | 'info';

// One state, one tone on every screen: a list that failed while an earlier copy is shown is
// information; a list that failed with nothing to show is an error.
export function failureTone(earlierCopyShown: boolean): NoticeTone {
  return earlierCopyShown ? 'info' : 'error';
}

export type HomeNotice =
  // The catalogue's own line (its older copy with its age, its failure, the shell's silence).
  | { kind: 'catalog' }
  | { kind: 'pins'; tone: NoticeTone }
  | { kind: 'userApps'; tone: NoticeTone; fromCache: boolean }
  // The pins and the person's own apps, while the catalogue came.
  | { kind: 'lists'; tone: NoticeTone }
  // The service did not answer for the catalogue nor for the person's lists.
  | { kind: 'unreachable'; tone: NoticeTone; shownFrom: number | null; shown: boolean };

export interface HomeLists {
  catalog: CatalogState;
  pinsStatus: PinsStatus;
  // Pinned apps on screen (from this computer's copy when their read failed).
  pinsShown: number;
  userAppsFailed: boolean;
  userAppsShown: number;
}

export function homeNotice(lists: HomeLists): HomeNotice | null {
  const { catalog } = lists;
  // A failure stays while the list is read again: only an answer changes what the notice says.
  const catalogFailed = catalog.problem !== null;
  const pinsFailed = lists.pinsStatus === 'failed';
  const appsFailed = lists.userAppsFailed;
  const failures = [catalogFailed, pinsFailed, appsFailed].filter(Boolean).length;
  if (failures === 0) return null;
  if (failures === 1) {
    if (catalogFailed) return { kind: 'catalog' };
    if (pinsFailed) return { kind: 'pins', tone: failureTone(lists.pinsShown > 0) };
    return { kind: 'userApps', tone: failureTone(lists.userAppsShown > 0), fromCache: lists.userAppsShown > 0 };
  }
  const shown = catalog.catalog !== null || lists.pinsShown > 0 || lists.userAppsShown > 0;
  if (!catalogFailed) return { kind: 'lists', tone: failureTone(shown) };
  return {
    kind: 'unreachable',
    tone: failureTone(shown),
    shown,
    shownFrom: catalog.catalog !== null ? catalog.fetchedAt : null,
  };
}
