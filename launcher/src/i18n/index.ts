import i18next, { type i18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import en, { type Messages } from './locales/en';

// One message catalogue for every word of the interface. English is part of the main bundle; each
// other language is its own file, fetched only when the person's languages ask for it.

declare module 'i18next' {
  interface CustomTypeOptions {
    defaultNS: 'translation';
    resources: { translation: typeof en };
  }
}

type Loader = () => Promise<{ default: Messages }>;

const LOADERS: Readonly<Record<string, Loader>> = {
  de: () => import('./locales/de'),
};

export const LANGUAGES: readonly string[] = ['en', ...Object.keys(LOADERS)];

// The first of the person's languages that the launcher speaks; English otherwise.
export function pickLanguage(preferred: readonly string[]): string {
  for (const tag of preferred) {
    const base = tag.toLowerCase().split('-')[0] ?? '';
    if (LANGUAGES.includes(base)) return base;
  }
  return 'en';
}

// Sets up the catalogue with English at once (synchronously), so the first render has words.
export function createI18n(): i18n {
  const instance = i18next.createInstance();
  void instance.use(initReactI18next).init({
    lng: 'en',
    fallbackLng: 'en',
    resources: { en: { translation: en } },
    interpolation: { escapeValue: false },
    initAsync: false,
    returnNull: false,
  });
  return instance;
}

export async function switchLanguage(instance: i18n, language: string, doc?: Document): Promise<void> {
  const load = LOADERS[language];
  if (load && !instance.hasResourceBundle(language, 'translation')) {
    const messages = await load();
    instance.addResourceBundle(language, 'translation', messages.default);
  }
  await instance.changeLanguage(load || language === 'en' ? language : 'en');
  if (doc) doc.documentElement.lang = instance.language;
}

export function startI18n(
  preferred: readonly string[] = globalThis.navigator?.languages ?? [],
  doc: Document | undefined = globalThis.document,
): i18n {
  const instance = createI18n();
  const language = pickLanguage(preferred);
  if (language !== 'en') {
    switchLanguage(instance, language, doc).catch(() => {
      // Without the file the launcher stays in English.
    });
  }
  return instance;
}
