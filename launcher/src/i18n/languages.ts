// Which of the launcher's languages a person gets, from the languages their desktop names (most
// wanted first, as navigator.languages gives them), and how that language is written.

export const LANGUAGES = [
  'en',
  'ar',
  'bn',
  'cs',
  'de',
  'el',
  'es',
  'fa',
  'fr',
  'he',
  'hi',
  'hu',
  'id',
  'it',
  'ja',
  'ko',
  'mr',
  'ms',
  'nl',
  'pl',
  'pt',
  'ro',
  'ru',
  'sv',
  'ta',
  'te',
  'th',
  'tr',
  'uk',
  'ur',
  'vi',
  'zh',
  'zh-tw',
] as const;

export type Language = (typeof LANGUAGES)[number];

const RIGHT_TO_LEFT: ReadonlySet<Language> = new Set<Language>(['ar', 'fa', 'he', 'ur']);

// Old or macro-language codes that name one of the launcher's languages.
const ALIASES: Readonly<Record<string, Language>> = {
  iw: 'he',
  in: 'id',
  zsm: 'ms',
  pes: 'fa',
  prs: 'fa',
  arb: 'ar',
  cmn: 'zh',
  // Cantonese is written in traditional characters.
  yue: 'zh-tw',
};

// Chinese regions whose writing is traditional.
const TRADITIONAL_REGIONS: ReadonlySet<string> = new Set(['tw', 'hk', 'mo']);

export interface LanguageChoice {
  language: Language;
  // The tag for the page and for Intl: the person's own tag when it led to the language (so that a
  // pt-BR desktop gets Brazilian dates with the Portuguese words), else the language's.
  locale: string;
}

export const ENGLISH: LanguageChoice = { language: 'en', locale: 'en' };

export function isLanguage(value: string): value is Language {
  return (LANGUAGES as readonly string[]).includes(value);
}

// "pt_BR.UTF-8" and "sr@latin" as a desktop may write them; "C" names no language.
function subtagsOf(tag: string): string[] {
  const bare = tag.trim().split(/[.@]/)[0] ?? '';
  if (!/^[A-Za-z]{2,8}([-_][A-Za-z0-9]{1,8})*$/.test(bare)) return [];
  return bare.toLowerCase().split(/[-_]/);
}

export function languageOf(tag: string): Language | null {
  const [primary, ...rest] = subtagsOf(tag);
  if (primary === undefined) return null;
  const base = ALIASES[primary] ?? primary;
  if (base === 'zh') {
    if (rest.includes('hant')) return 'zh-tw';
    if (rest.includes('hans')) return 'zh';
    return rest.some((subtag) => TRADITIONAL_REGIONS.has(subtag)) ? 'zh-tw' : 'zh';
  }
  return isLanguage(base) ? base : null;
}

// The language's own tag as the web writes it ("zh-TW").
export function languageTag(language: Language): string {
  return language === 'zh-tw' ? 'zh-TW' : language;
}

function canonicalTag(tag: string): string | null {
  try {
    return Intl.getCanonicalLocales(tag.trim().split(/[.@]/)[0]!.replace(/_/g, '-'))[0] ?? null;
  } catch {
    return null;
  }
}

// The first of the person's languages that the launcher speaks; English otherwise.
export function chooseLanguage(preferred: readonly string[]): LanguageChoice {
  for (const tag of preferred) {
    const language = languageOf(tag);
    if (!language) continue;
    const own = canonicalTag(tag);
    const locale = own && languageOf(own) === language ? own : languageTag(language);
    return { language, locale };
  }
  return ENGLISH;
}

export function textDirection(language: Language): 'rtl' | 'ltr' {
  return RIGHT_TO_LEFT.has(language) ? 'rtl' : 'ltr';
}

// Accept-Language for the maker's services: the launcher's language first, so that words the
// site sends (sign-in methods, reasons, titles) come in it, then English, which the launcher
// falls back to as well.
export function acceptLanguage(choice: LanguageChoice): string {
  const tags: string[] = [];
  for (const tag of [choice.locale, languageTag(choice.language), 'en']) {
    if (!tags.some((known) => known.toLowerCase() === tag.toLowerCase())) tags.push(tag);
  }
  return tags.map((tag, at) => (at === 0 ? tag : `${tag};q=${(10 - at) / 10}`)).join(', ');
}

// The page says which language it is in and which way it runs: screen readers pick their voice,
// fonts their glyphs (Japanese or Chinese forms of the same character), and layout its direction.
export function applyDocumentLanguage(doc: Document, choice: LanguageChoice): void {
  doc.documentElement.lang = choice.locale;
  doc.documentElement.dir = textDirection(choice.language);
}
