import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { Tab } from './tabs';
import { runsRightToLeft } from './direction';

// Which ends of a scrolled row hide tabs, in the row's own direction.
function hiddenEnds(row: HTMLElement): { start: boolean; end: boolean } {
  const reach = row.scrollWidth - row.clientWidth;
  if (reach <= 1) return { start: false, end: false };
  // Right-to-left rows scroll from 0 towards negative offsets.
  const travelled = Math.abs(row.scrollLeft);
  return { start: travelled > 1, end: travelled < reach - 1 };
}

interface TabBarProps {
  tabs: Tab[];
  current: Tab;
  // A tab reached by the arrows, Home or End: its screen shows and the focus stays in the row.
  onSelect(tab: Tab): void;
  // A tab clicked, or pressed with Enter or Space: the person asks for that screen itself.
  onChoose?(tab: Tab): void;
  // Puts the focus on the chosen tab as the row comes (after signing in).
  focusCurrent?: boolean;
}

// The sections as tabs: arrows, Home and End move between them. Each label keeps the width of its
// bold form, so the row does not shift as the selection moves; a row too wide for the window
// scrolls, with a cue at each end that hides tabs.
export function TabBar({ tabs, current, onSelect, onChoose = onSelect, focusCurrent = false }: TabBarProps) {
  const { t } = useTranslation();
  const refs = useRef(new Map<Tab, HTMLButtonElement>());
  const row = useRef<HTMLDivElement>(null);
  const [ends, setEnds] = useState({ start: false, end: false });

  // Only as the row comes: later changes of the chosen tab bring their own focus.
  const focusOnArrival = useRef(focusCurrent);
  useEffect(() => {
    if (!focusOnArrival.current) return;
    focusOnArrival.current = false;
    refs.current.get(current)?.focus();
  }, [current]);

  const look = useCallback(() => {
    if (!row.current) return;
    const next = hiddenEnds(row.current);
    setEnds((before) => (before.start === next.start && before.end === next.end ? before : next));
  }, []);

  useEffect(() => {
    const element = row.current;
    if (!element) return;
    look();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(look) : null;
    observer?.observe(element);
    return () => observer?.disconnect();
  }, [look, tabs]);

  // The chosen tab is always in view.
  useEffect(() => {
    refs.current.get(current)?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [current]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const at = tabs.indexOf(current);
    // Right to left the next tab is the one on the left.
    const [forward, back] = runsRightToLeft(event.currentTarget) ? ['ArrowLeft', 'ArrowRight'] : ['ArrowRight', 'ArrowLeft'];
    let next: number | null = null;
    if (event.key === forward) next = (at + 1) % tabs.length;
    else if (event.key === back) next = (at - 1 + tabs.length) % tabs.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = tabs.length - 1;
    if (next === null) return;
    event.preventDefault();
    const tab = tabs[next]!;
    onSelect(tab);
    refs.current.get(tab)?.focus();
  };

  const scrollBy = (direction: 1 | -1) => {
    const element = row.current;
    if (!element) return;
    const rtl = runsRightToLeft(element);
    element.scrollBy({ left: direction * (rtl ? -1 : 1) * element.clientWidth * 0.6, behavior: 'smooth' });
  };

  return (
    <div className="tabbar" data-hidden-start={ends.start || undefined} data-hidden-end={ends.end || undefined}>
      {ends.start && (
        <button type="button" className="tabbar__more tabbar__more--start" tabIndex={-1} aria-hidden="true" onClick={() => scrollBy(-1)}>
          ‹
        </button>
      )}
      <div
        ref={row}
        className="tabbar__row"
        role="tablist"
        aria-label={t('tabs.label')}
        onKeyDown={onKeyDown}
        onScroll={look}
      >
        {tabs.map((tab) => {
          const label = t(`tabs.${tab}`);
          return (
            <button
              key={tab}
              ref={(element) => {
                if (element) refs.current.set(tab, element);
                else refs.current.delete(tab);
              }}
              type="button"
              role="tab"
              id={`tab-${tab}`}
              className="tabbar__tab"
              aria-selected={tab === current}
              aria-controls="launcher-panel"
              tabIndex={tab === current ? 0 : -1}
              onClick={() => onChoose(tab)}
            >
              <span className="tabbar__label" data-label={label}>
                {label}
              </span>
            </button>
          );
        })}
      </div>
      {ends.end && (
        <button type="button" className="tabbar__more tabbar__more--end" tabIndex={-1} aria-hidden="true" onClick={() => scrollBy(1)}>
          ›
        </button>
      )}
    </div>
  );
}
