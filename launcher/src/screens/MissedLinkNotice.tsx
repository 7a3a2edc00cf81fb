import { useTranslation } from 'react-i18next';
import type { CatalogEntry } from '../catalog/entries';

export type MissedLink = { slug: string; entry: CatalogEntry | null };

// Why a link the shell was handed did not open here.
export function missedLinkReason(link: MissedLink): 'update' | 'phone' | 'computer' | 'browser' | 'unknown' {
  const entry = link.entry;
  if (!entry) return 'unknown';
  if (entry.opens === 'update') return 'update';
  if (entry.opens === 'browser') return 'browser';
  return entry.runsOn.includes('phone') && !entry.runsOn.includes('desktop') ? 'phone' : 'computer';
}

export function MissedLinkNotice({ link, onDismiss }: { link: MissedLink; onDismiss(): void }) {
  const { t } = useTranslation();
  const reason = missedLinkReason(link);
  const name = link.entry?.name ?? link.slug;
  return (
    <div className="notice notice--banner" role="alert" data-testid="missed-link">
      <p>
        <strong>{t('missed.title')}</strong> {t(`missed.${reason}`, { name })}
      </p>
      <button type="button" className="button button--quiet" onClick={onDismiss}>
        {t('missed.dismiss')}
      </button>
    </div>
  );
}
