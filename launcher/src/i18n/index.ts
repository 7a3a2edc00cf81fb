import i18next, { type i18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import {
  applyDocumentLanguage,
  chooseLanguage,
  ENGLISH,
  isLanguage,
  languageTag,
  LANGUAGES,
  type Language,
  type LanguageChoice,
} from './languages';
import en, { type Messages } from './locales/en';

// One message catalogue for every word of the interface. English is part of the main bundle; each
// other language is its own file, fetched only when the person's languages ask for it. Plural
// forms are the key plus "_" and the category Intl.PluralRules names for the count ("_one",
// "_few", "_many", ...), so each language has exactly the forms its own rules use.

declare module 'i18next' {
  interface CustomTypeOptions {
    defaultNS: 'translation';
    resources: { translation: typeof en };
  }
}

export {
  LANGUAGES,
  acceptLanguage,
  chooseLanguage,
  type Language,
  type LanguageChoice,
} from './languages';

type Loader = () => Promise<{ default: Messages }>;

export const LOADERS: Readonly<Record<Exclude<Language, 'en'>, Loader>> = {
  ar: () => import('./locales/ar'),
  bn: () => import('./locales/bn'),
  cs: () => import('./locales/cs'),
  de: () => import('./locales/de'),
  el: () => import('./locales/el'),
  es: () => import('./locales/es'),
  fa: () => import('./locales/fa'),
  fr: () => import('./locales/fr'),
  he: () => import('./locales/he'),
  hi: () => import('./locales/hi'),
  hu: () => import('./locales/hu'),
  id: () => import('./locales/id'),
  it: () => import('./locales/it'),
  ja: () => import('./locales/ja'),
  ko: () => import('./locales/ko'),
  mr: () => import('./locales/mr'),
  ms: () => import('./locales/ms'),
  nl: () => import('./locales/nl'),
  pl: () => import('./locales/pl'),
  pt: () => import('./locales/pt'),
  ro: () => import('./locales/ro'),
  ru: () => import('./locales/ru'),
  sv: () => import('./locales/sv'),
  ta: () => import('./locales/ta'),
  te: () => import('./locales/te'),
  th: () => import('./locales/th'),
  tr: () => import('./locales/tr'),
  uk: () => import('./locales/uk'),
  ur: () => import('./locales/ur'),
  vi: () => import('./locales/vi'),
  zh: () => import('./locales/zh'),
  'zh-tw': () => import('./locales/zh-tw'),
};

// The first of the person's languages that the launcher speaks; English otherwise.
export function pickLanguage(preferred: readonly string[]): Language {
  return chooseLanguage(preferred).language;
}

const LOCALES = new WeakMap<i18n, string>();

// The tag dates and numbers are written in: the person's own when it chose the language.
export function localeOf(instance: i18n): string {
  const known = LOCALES.get(instance);
  const language = instance.language;
  if (known) return known;
  return isLanguage(language) ? languageTag(language) : 'en';
}

// Sets up the catalogue with English at once (synchronously), so the first render has words.
export function createI18n(): i18n {
  const instance = i18next.createInstance();
  void instance.use(initReactI18next).init({
    lng: 'en',
    fallbackLng: 'en',
    supportedLngs: [...LANGUAGES],
    // The bundles are named "zh-tw", not "zh-TW"; and no language falls back to another but
    // English ("zh-tw" is no dialect of "zh" here).
    lowerCaseLng: true,
    load: 'currentOnly',
    nonExplicitSupportedLngs: false,
    resources: { en: { translation: en } },
    interpolation: { escapeValue: false },
    initAsync: false,
    returnNull: false,
  });
  return instance;
}

function asChoice(choice: LanguageChoice | string): LanguageChoice {
  if (typeof choice !== 'string') return choice;
  return isLanguage(choice) ? { language: choice, locale: languageTag(choice) } : ENGLISH;
}

// Loads the language's words (once) and switches to them; a language the launcher does not have,
// or a file that does not load, leaves English. The page's lang and dir follow what is shown.
export async function switchLanguage(
  instance: i18n,
  wanted: LanguageChoice | string,
  doc?: Document,
): Promise<void> {
  let choice = asChoice(wanted);
  if (choice.language !== 'en' && !instance.hasResourceBundle(choice.language, 'translation')) {
    try {
      const messages = await LOADERS[choice.language]();
      instance.addResourceBundle(choice.language, 'translation', messages.default);
    } catch {
      choice = ENGLISH;
    }
  }
  LOCALES.set(instance, choice.locale);
  await instance.changeLanguage(choice.language);
  if (doc) applyDocumentLanguage(doc, choice);
}

// The catalogue in the person's language, ready before the first render so that no screen shows
// English first. The page's direction is set at once, before the words arrive.
export async function prepareI18n(choice: LanguageChoice, doc?: Document): Promise<i18n> {
  const instance = createI18n();
  if (doc) applyDocumentLanguage(doc, choice);
  await switchLanguage(instance, choice, doc);
  return instance;
}

// As prepareI18n, but answers at once with English and switches when the words have arrived.
export function startI18n(
  preferred: readonly string[] = globalThis.navigator?.languages ?? [],
  doc: Document | undefined = globalThis.document,
): i18n {
  const instance = createI18n();
  const choice = chooseLanguage(preferred);
  if (choice.language !== 'en') void switchLanguage(instance, choice, doc);
  return instance;
}
