"""The launcher's built-in SVG icons: a rounded square in the app's colour with a white mark.

`write_svgs(folder)` writes catalog/<slug>.svg for each catalogue app the launcher knows and
tools/<name>.svg for each tool of the maker's own. Each file is a bare <svg> element (no XML
declaration, no script, no links), small enough to be drawn at any size."""
import os

S = 'stroke="#fff" stroke-width="6" stroke-linecap="round" stroke-linejoin="round" fill="none"'
F = 'fill="#fff"'

# slug: (colour, mark drawn on a 96 x 96 grid)
CATALOG = {
    "notes": ("#f2b134", f'<rect x="28" y="22" width="40" height="52" rx="6" {S}/>'
              f'<path d="M38 40h20M38 52h20M38 64h12" {S}/>'),
    "weather": ("#2f80ed", f'<circle cx="40" cy="40" r="12" {F}/>'
                f'<path d="M34 72h32a12 12 0 0 0 0-24 16 16 0 0 0-30 4 10 10 0 0 0-2 20z" {F}/>'),
    "chess": ("#3c6e47", f'<circle cx="48" cy="30" r="9" {F}/>'
              f'<path d="M40 42h16l4 24H36z" {F}/><rect x="30" y="66" width="36" height="8" rx="3" {F}/>'),
    "converter": ("#6b4fbb", f'<path d="M26 38h40l-10-10M70 58H30l10 10" {S}/>'),
    "hydrate": ("#1e88e5", f'<path d="M48 20c12 16 20 27 20 38a20 20 0 0 1-40 0c0-11 8-22 20-38z" {F}/>'),
    "habits": ("#43a047", f'<path d="M48 76V46" {S}/><path d="M48 50c-14 0-20-8-20-20 14 0 20 8 20 20z" {F}/>'
               f'<path d="M48 56c0-12 8-18 20-18 0 12-8 18-20 18z" {F}/>'),
    "budget": ("#00897b", f'<rect x="22" y="32" width="52" height="38" rx="7" {S}/>'
               f'<path d="M30 32l30-10 4 10" {S}/><circle cx="62" cy="51" r="4" {F}/>'),
    "recipes": ("#e5533d", f'<path d="M22 48h52a26 22 0 0 1-52 0z" {F}/>'
                f'<path d="M38 38c0-6 6-6 6-12M52 38c0-6 6-6 6-12" {S}/>'),
    "journal": ("#8e6c4a", f'<rect x="28" y="20" width="40" height="56" rx="5" {S}/>'
                f'<path d="M54 20v22l6-5 6 5V20" {F}/>'),
    "flashcards": ("#7b1fa2", f'<rect x="32" y="22" width="40" height="30" rx="5" {S}/>'
                   f'<rect x="24" y="40" width="40" height="32" rx="5" {F}/>'),
    "timer": ("#d81b60", f'<circle cx="48" cy="53" r="22" {S}/><path d="M48 53V41M42 22h12" {S}/>'),
    "packing": ("#5d4037", f'<rect x="22" y="34" width="52" height="38" rx="7" {S}/>'
                f'<path d="M38 34v-8h20v8M22 50h52" {S}/>'),
    "plants": ("#2e7d32", f'<path d="M34 56h28l-4 18H38z" {F}/>'
               f'<path d="M48 56c-16-4-18-20-14-30 12 4 16 16 14 30zM48 56c2-12 8-20 18-20 0 12-8 18-18 20z" {F}/>'),
    "workout": ("#f4511e", f'<path d="M32 48h32" {S}/><rect x="18" y="34" width="12" height="28" rx="3" {F}/>'
                f'<rect x="66" y="34" width="12" height="28" rx="3" {F}/>'),
    "meditate": ("#5c6bc0", f'<path d="M58 22a26 26 0 1 0 16 40 22 22 0 0 1-16-40z" {F}/>'),
    "shopping": ("#fb8c00", f'<path d="M26 38h44l-4 36H30z" {F}/><path d="M38 38v-6a10 10 0 0 1 20 0v6" {S}/>'),
    "birthdays": ("#c2185b", f'<rect x="24" y="48" width="48" height="26" rx="5" {F}/>'
                  f'<path d="M48 46V34" {S}/><path d="M48 20c4 4 4 8 0 10-4-2-4-6 0-10z" {F}/>'),
    "step-counter": ("#0097a7", f'<ellipse cx="38" cy="40" rx="9" ry="14" {F}/><ellipse cx="58" cy="58" rx="9" ry="14" {F}/>'
                     f'<circle cx="38" cy="62" r="5" {F}/><circle cx="58" cy="80" r="5" {F}/>'),
    "photo-studio": ("#455a64", f'<rect x="20" y="32" width="56" height="40" rx="8" {S}/>'
                     f'<circle cx="48" cy="52" r="11" {S}/><path d="M38 32l4-8h12l4 8" {S}/>'),
    "sudoku": ("#37474f", f'<rect x="22" y="22" width="52" height="52" rx="6" {S}/>'
               f'<path d="M39 22v52M57 22v52M22 39h52M22 57h52" stroke="#fff" stroke-width="3" fill="none"/>'),
    "solitaire": ("#1b5e20", f'<rect x="28" y="20" width="40" height="56" rx="6" {F}/>'
                  '<path d="M48 34l10 14-10 14-10-14z" fill="#1b5e20"/>'),
    "word-hunt": ("#ef6c00", f'<circle cx="42" cy="42" r="16" {S}/><path d="M54 54l16 16" {S}/>'),
    "snake": ("#558b2f", f'<path d="M24 70h28a10 10 0 0 0 0-20H44a10 10 0 0 1 0-20h26" {S}/>'
              f'<circle cx="72" cy="30" r="5" {F}/>'),
    "minesweeper": ("#607d8b", f'<circle cx="48" cy="50" r="16" {F}/>'
                    f'<path d="M48 24v8M48 68v8M22 50h8M66 50h8M30 32l6 6M60 62l6 6M66 32l-6 6M36 62l-6 6" {S}/>'),
    "puzzle-blocks": ("#6a1b9a", f'<rect x="22" y="30" width="16" height="16" rx="2" {F}/><rect x="40" y="30" width="16" height="16" rx="2" {F}/>'
                      f'<rect x="58" y="30" width="16" height="16" rx="2" {F}/><rect x="40" y="48" width="16" height="16" rx="2" {F}/>'),
    "trivia": ("#ad1457", f'<path d="M38 38a10 10 0 1 1 14 9c-3 2-4 4-4 8" {S}/><circle cx="48" cy="68" r="4" {F}/>'),
    "calculator": ("#424242", f'<rect x="26" y="18" width="44" height="60" rx="7" {S}/>'
                   f'<rect x="34" y="27" width="28" height="10" rx="2" {F}/>'
                   f'<path d="M36 50h2M48 50h2M58 50h2M36 62h2M48 62h2M58 62h2" {S}/>'),
    "qr-maker": ("#263238", f'<rect x="22" y="22" width="20" height="20" rx="3" {S}/><rect x="54" y="22" width="20" height="20" rx="3" {S}/>'
                 f'<rect x="22" y="54" width="20" height="20" rx="3" {S}/><rect x="56" y="56" width="8" height="8" {F}/>'
                 f'<rect x="66" y="66" width="8" height="8" {F}/>'),
    "color-picker": ("#ff7043", f'<path d="M48 20a28 28 0 0 0 0 56c5 0 6-4 4-8s0-8 6-8h8a10 10 0 0 0 10-10c0-17-13-30-28-30z" {F}/>'
                     '<circle cx="36" cy="44" r="5" fill="#ff7043"/><circle cx="48" cy="32" r="5" fill="#ff7043"/>'
                     '<circle cx="62" cy="38" r="5" fill="#ff7043"/>'),
    "password-maker": ("#3949ab", f'<circle cx="34" cy="48" r="12" {S}/><path d="M46 48h28M64 48v10M72 48v8" {S}/>'),
}

# The maker's own tools: the app builder and the account pages.
TOOLS = {
    "app-builder": ("#5b3dd6", f'<rect x="22" y="52" width="22" height="22" rx="4" {F}/>'
                    f'<rect x="52" y="52" width="22" height="22" rx="4" {F}/>'
                    f'<rect x="37" y="22" width="22" height="22" rx="4" {F}/>'),
    "account": ("#3f5bd8", f'<circle cx="48" cy="38" r="13" {F}/><path d="M24 76a24 20 0 0 1 48 0z" {F}/>'),
}


def svg(colour, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 96 96" width="96" height="96">'
            f'<rect width="96" height="96" rx="22" fill="{colour}"/>{body}</svg>\n')


def write_svgs(folder):
    for subfolder, icons in (("catalog", CATALOG), ("tools", TOOLS)):
        target = os.path.join(folder, subfolder)
        os.makedirs(target, exist_ok=True)
        for name, (colour, body) in icons.items():
            with open(os.path.join(target, f"{name}.svg"), "w", encoding="ascii") as file:
                file.write(svg(colour, body))
