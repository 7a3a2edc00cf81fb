import { memo, useState } from 'react';
import './LegalNotice.css';
import { useTranslation } from 'react-i18next';
import { SITE_PAGES } from '../api/maker';
import { useServices } from '../screens/services';
import { closeLegalNotice, LEGAL_CHANGED_ON, legalDayText, legalNoticeDue } from './legalNotice';

// Stands for the date in the sentence, which is then split around it; no translation holds it.
const DATE_MARK = '\u2063';

// The sentence with the date kept on one line: some scripts break between any two characters, and
// "2025年11月1日" must not end one line and start the next.
function ChangedOn({ date }: { date: string }) {
  const { t } = useTranslation();
  const parts = t('legal.changed', { date: DATE_MARK }).split(DATE_MARK);
  if (parts.length !== 2) return <>{t('legal.changed', { date })}</>;
  return (
    <>
      {parts[0]}
      <span className="legal-notice__date">{date}</span>
      {parts[1]}
    </>
  );
}

// Home's notice of a change of the terms: read them (in the browser) or close it for good. Home
// renders again for every list that arrives; the notice (a date formatter each time) need not.
export const LegalNotice = memo(function LegalNotice() {
  const { t, i18n } = useTranslation();
  const { call, storage } = useServices();
  const [due, setDue] = useState(() => legalNoticeDue(storage));
  if (!due) return null;
  const close = () => {
    closeLegalNotice(storage);
    setDue(false);
  };
  return (
    <div className="legal-notice" role="status">
      <p className="legal-notice__text">
        <ChangedOn date={legalDayText(LEGAL_CHANGED_ON, i18n.language)} />
      </p>
      <button
        type="button"
        className="legal-notice__read"
        onClick={() => void call('open_external', { url: SITE_PAGES.terms }).catch(() => {})}
      >
        {t('legal.read')}
      </button>
      <button type="button" className="legal-notice__close" onClick={close}>
        {t('common.close')}
      </button>
    </div>
  );
});
