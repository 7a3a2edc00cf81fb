import type { CatalogEntry } from '../catalog/entries';
import { notHere } from './launchable';

export type MissedLink = { slug: string; entry: CatalogEntry | null };

// Why a link the shell was handed did not open here.
export function missedLinkReason(link: MissedLink): 'update' | 'phone' | 'computer' | 'browser' | 'unknown' {
  if (!link.entry) return 'unknown';
  return notHere(link.entry) ?? 'computer';
}
