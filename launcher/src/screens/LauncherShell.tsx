import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import type { AuthController } from '../auth/controller';
import type { Account } from '../auth/store';
import { PersonalSource } from '../catalog/personal';
import { browserPage } from '../loops/page';
import { CatalogSource } from '../catalog/source';
import { HAS_REMINDERS_EVENT, shouldOfferStartup } from '../settings/autostart';
import { readLockRecord, type AppLockRecord } from '../settings/appLock';
import { offersBuilder } from '../shell/info';
import { atMost, failureText, openApp, openTool, pinShortcut } from '../open/opener';
import { AccountChip } from './AccountChip';
import { ActionsContext, type LauncherActions } from './actions';
import { PinWaitsNote } from './AppTile';
import { BuildSection } from './BuildScreen';
import { CatalogScreen } from './CatalogScreen';
import { RetryContext } from './FailureNotice';
import { HomeScreen } from './HomeScreen';
import { fromEntry, notHere, type Launchable } from './launchable';
import { LockPrompt } from './LockPrompt';
import { missedLinkReason } from './missedLink';
import { SearchScreen } from './SearchScreen';
import { useServices, type AccountServices } from './services';
import { SettingsScreen } from './SettingsScreen';
import { StartupOffer } from './StartupOffer';
import { isSearchKey, LAUNCHER_TAB_EVENT, MISSED_DETAIL, shellTab, tabsShown, type Tab } from './tabs';
import { TabBar } from './TabBar';
import { ToastRegion, type Toast, type ToastInput } from './Toasts';
import { useMediaQuery } from './useMediaQuery';
import { NOTICE_LISTS, useRetry, type ListReads } from './useRetry';
import { useUserApps } from './useUserApps';

export const SIGN_OUT_WAIT_MS = 10_000;
// Asks for the catalogue and the person's lists again (pull to refresh).
export const REFRESH_EVENT = 'corvella:refresh';
export const PANEL_ID = 'launcher-panel';

interface LauncherShellProps {
  auth: AuthController;
  account: Account | null;
  // Signed in on the sign-in screen just now: the focus goes to the tab row.
  focusTabs?: boolean;
}

// The signed-in launcher: the tab bar and the screen of the chosen tab.
export function LauncherShell({ auth, account, focusTabs = false }: LauncherShellProps) {
  const { t } = useTranslation();
  const services = useServices();
  const { call, storage, win, shellInfo } = services;
  const userId = account?.sub ?? null;

  const catalogSource = useMemo(() => new CatalogSource(services), [services]);
  const catalog = useSyncExternalStore(catalogSource.store.subscribe, catalogSource.store.get);
  useEffect(() => void catalogSource.load(), [catalogSource]);

  const accountServices = useMemo<AccountServices>(
    () => ({
      request: (method, url, body) => auth.authorizedRequest(method, url, body),
      userId,
      signOut: async () => {
        if (services.beforeSignOut) await atMost(services.beforeSignOut(), SIGN_OUT_WAIT_MS);
        await auth.signOut();
      },
    }),
    [auth, services, userId],
  );

  const personalSource = useMemo(
    () => new PersonalSource({ request: accountServices.request, storage, userId, win }),
    [accountServices, storage, userId, win],
  );
  const personal = useSyncExternalStore(personalSource.store.subscribe, personalSource.store.get);
  useEffect(() => {
    void personalSource.load();
    return personalSource.watch(browserPage(win));
  }, [personalSource, win]);

  const userApps = useUserApps(accountServices.request, userId);

  const [tab, setTab] = useState<Tab>('home');
  // Each time the person asks for search, the Search screen puts the focus into its field: a new
  // number asks, 0 leaves the focus where it is (Search reached by the tab row's arrows).
  const [searchFocus, setSearchFocus] = useState(0);
  const searchAsked = useRef(0);
  const wide = useMediaQuery('(min-width: 700px)', win);
  const [info, setInfo] = useState(() => shellInfo.known);
  useEffect(() => {
    shellInfo.get().then(setInfo, () => {});
  }, [shellInfo]);
  const buildTab = wide && offersBuilder(info);
  // Linux has no desktop icons to speak of: a shortcut goes into the applications menu.
  const shortcutPlace = info && info.platform !== 'linux' ? 'desktop' : 'menu';
  const shownTab = tab === 'build' && !buildTab ? 'settings' : tab;

  const [toast, setToast] = useState<Toast | null>(null);
  const toastCount = useRef(0);
  const notify = useCallback((input: ToastInput) => {
    toastCount.current += 1;
    setToast({ ...input, id: toastCount.current });
  }, []);
  const dismissToast = useCallback(
    (id: number) => setToast((current) => (current?.id === id ? null : current)),
    [],
  );
  // Every "Try again" asks again for everything that failed; a read already on its way is joined,
  // not asked for twice. Each list tells whether it loaded; one neither failed nor on its way has.
  const {
    reload: reloadUserApps,
    failed: userAppsFailed,
    loading: userAppsLoading,
    answered: userAppsAnswered,
  } = userApps;
  const readAgain = useCallback((): ListReads => {
    const { problem, loading } = catalogSource.store.get();
    const catalogLoaded = problem || loading ? catalogSource.load() : Promise.resolve(true);
    const pinsDone = personalSource.retryFailed();
    return {
      catalog: { read: catalogSource.lastRead, loaded: catalogLoaded },
      pins: {
        read: personalSource.lastPinsRead,
        loaded: pinsDone.then(() => personalSource.store.get().pinsStatus !== 'failed'),
      },
      userApps:
        userAppsFailed || userAppsLoading
          ? reloadUserApps()
          : { read: userAppsAnswered, loaded: Promise.resolve(true) },
    };
  }, [catalogSource, personalSource, userAppsFailed, userAppsLoading, userAppsAnswered, reloadUserApps]);
  // The network back: whatever failed is asked again (the pins also retry on their own).
  useEffect(() => {
    const again = () => void readAgain();
    win.addEventListener('online', again);
    return () => win.removeEventListener('online', again);
  }, [win, readAgain]);
  const panelRef = useRef<HTMLElement>(null);
  const focusScreen = useCallback(() => panelRef.current?.focus({ preventScroll: true }), []);
  const answered = { catalog: catalog.answered, pins: personal.pinsAnswered, userApps: userApps.answered };
  // "Try again" tells its outcome on the screen where it was pressed, for its latest press.
  const { retry, forget: forgetRetry } = useRetry(readAgain, answered, NOTICE_LISTS[shownTab], focusScreen);

  // A notice belongs to the screen it was about.
  const selectTab = useCallback(
    (next: Tab) => {
      setTab(next);
      setToast(null);
      setSearchFocus(0);
      forgetRetry();
    },
    [forgetRetry],
  );

  const [locked, setLocked] = useState<{ item: Launchable; record: AppLockRecord } | null>(null);
  const [pendingMissed, setPendingMissed] = useState<string | null>(null);
  const [offer, setOffer] = useState(false);

  useEffect(() => {
    if (personal.saveFailed > 0) notify({ text: t('home.pinSaveFailed'), tone: 'error' });
  }, [personal.saveFailed, notify, t]);

  const launch = useCallback(
    async (item: Launchable) => {
      const deps = { call, handoff: services.handoff, beforeToolOpens: services.beforeToolOpens };
      try {
        if (item.kind === 'tool' && !item.userMade) await openTool(deps, item);
        else await openApp(deps, item);
      } catch (error) {
        notify({
          text: t('catalog.openFailed', { name: item.name, detail: failureText(error) }),
          tone: 'error',
        });
      }
    },
    [call, services, t, notify],
  );

  const actions = useMemo<LauncherActions>(
    () => ({
      open: (item) => {
        const elsewhere = notHere(item);
        if (elsewhere) {
          notify({ text: t(`notHere.open.${elsewhere}`, { name: item.name }), testId: 'not-here' });
          return;
        }
        const record = readLockRecord(storage, item.slug);
        if (record) setLocked({ item, record });
        else void launch(item);
      },
      isPinned: (slug) => personal.pins.includes(slug),
      canPin: personal.pinsStatus === 'known',
      togglePin: (item) => void personalSource.togglePin(item.slug),
      addShortcut: (item) => {
        const placed = shortcutPlace === 'menu' ? 'catalog.pinnedToMenu' : 'catalog.pinnedToDesktop';
        pinShortcut(call, item).then(
          (done) =>
            notify({ text: t(done ? placed : 'catalog.notPlaced', { name: item.name }), tone: done ? 'info' : 'error' }),
          () => notify({ text: t('catalog.notPlaced', { name: item.name }), tone: 'error' }),
        );
      },
      shortcutPlace,
    }),
    [storage, launch, personal.pins, personal.pinsStatus, personalSource, shortcutPlace, call, t, notify],
  );

  // A link the shell could not open: open it here when the catalogue says it can, else explain.
  const takeMissed = useCallback(async () => {
    let slug: unknown;
    try {
      slug = await call('take_missed_link');
    } catch {
      return;
    }
    if (typeof slug === 'string' && slug !== '') setPendingMissed(slug);
  }, [call]);

  useEffect(() => {
    if (!pendingMissed) return;
    const user = userApps.icons.get(pendingMissed);
    if (user) {
      setPendingMissed(null);
      actions.open(user);
      return;
    }
    if (!catalog.catalog && catalog.loading) return;
    setPendingMissed(null);
    const entry = catalog.catalog?.bySlug.get(pendingMissed) ?? null;
    if (entry && entry.opens === 'here') {
      actions.open(fromEntry(entry));
      return;
    }
    const reason = missedLinkReason({ slug: pendingMissed, entry });
    notify({
      title: t('missed.title'),
      text: t(`missed.${reason}`, { name: entry?.name ?? pendingMissed }),
      testId: 'missed-link',
    });
  }, [pendingMissed, catalog, userApps.icons, actions, notify, t]);

  useEffect(() => void takeMissed(), [takeMissed]);

  const searchNow = useCallback(() => {
    selectTab('search');
    searchAsked.current += 1;
    setSearchFocus(searchAsked.current);
  }, [selectTab]);
  // A tab clicked or pressed: Search is asked for, its field takes the focus.
  const chooseTab = useCallback(
    (next: Tab) => (next === 'search' ? searchNow() : selectTab(next)),
    [searchNow, selectTab],
  );

  useEffect(() => {
    const onTab = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (detail === MISSED_DETAIL) void takeMissed();
      const chosen = shellTab(detail);
      if (chosen === 'search') searchNow();
      else if (chosen) selectTab(chosen);
    };
    const onKey = (event: KeyboardEvent) => {
      if (!isSearchKey(event)) return;
      event.preventDefault();
      searchNow();
    };
    const onReminders = () => {
      shouldOfferStartup(call, storage).then((yes) => yes && setOffer(true), () => {});
    };
    const onRefresh = () => {
      void catalogSource.load();
      void personalSource.load();
    };
    win.addEventListener(LAUNCHER_TAB_EVENT, onTab);
    win.addEventListener(REFRESH_EVENT, onRefresh);
    win.addEventListener('keydown', onKey);
    win.addEventListener(HAS_REMINDERS_EVENT, onReminders);
    return () => {
      win.removeEventListener(LAUNCHER_TAB_EVENT, onTab);
      win.removeEventListener(REFRESH_EVENT, onRefresh);
      win.removeEventListener('keydown', onKey);
      win.removeEventListener(HAS_REMINDERS_EVENT, onReminders);
    };
  }, [win, takeMissed, searchNow, selectTab, call, storage, catalogSource, personalSource]);

  const allApps = useMemo(
    () => [...(catalog.catalog?.entries.map(fromEntry) ?? []), ...userApps.icons.values()],
    [catalog.catalog, userApps.icons],
  );

  return (
    <ActionsContext.Provider value={actions}>
      <div className="launcher">
        <a
          className="skip-link"
          href={`#${PANEL_ID}`}
          onClick={(event) => {
            event.preventDefault();
            panelRef.current?.focus();
          }}
        >
          {t('common.skipToContent')}
        </a>
        <header className="launcher__bar">
          <div className="launcher__column launcher__bar-row">
            <span className="launcher__brand">
              <img src="/icon-192.png" alt="" width={28} height={28} />
              <span>{t('brand')}</span>
            </span>
            <TabBar
              tabs={tabsShown(buildTab)}
              current={shownTab}
              onSelect={selectTab}
              onChoose={chooseTab}
              focusCurrent={focusTabs}
            />
            <AccountChip account={account} onOpen={() => selectTab('settings')} />
          </div>
        </header>
        <main
          className="launcher__body launcher__column"
          id={PANEL_ID}
          role="tabpanel"
          aria-labelledby={`tab-${shownTab}`}
          tabIndex={-1}
          ref={panelRef}
        >
          <RetryContext.Provider value={retry}>
            {shownTab === 'home' && (
              <HomeScreen
                account={account}
                catalog={catalog}
                personal={personal}
                userApps={userApps}
                offer={offer ? <StartupOffer onDone={() => setOffer(false)} /> : null}
              />
            )}
            {shownTab === 'apps' && <CatalogScreen kind="app" state={catalog} />}
            {shownTab === 'games' && <CatalogScreen kind="game" state={catalog} />}
            {shownTab === 'tools' && <CatalogScreen kind="tool" state={catalog} />}
            {shownTab === 'search' && <SearchScreen catalog={catalog.catalog} focusRequest={searchFocus} />}
            {shownTab === 'build' && <BuildSection state={userApps} />}
            {shownTab === 'settings' && (
              <SettingsScreen
                account={account}
                accountServices={accountServices}
                apps={allApps}
                userApps={buildTab ? null : userApps}
              />
            )}
          </RetryContext.Provider>
        </main>
        {personal.pinsStatus !== 'known' && <PinWaitsNote />}
        <ToastRegion toast={toast} onDismiss={dismissToast} />
        {locked && (
          <LockPrompt
            name={locked.item.name}
            record={locked.record}
            onClose={() => setLocked(null)}
            onUnlocked={() => {
              setLocked(null);
              void launch(locked.item);
            }}
          />
        )}
      </div>
    </ActionsContext.Provider>
  );
}
