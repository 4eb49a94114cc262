#!/usr/bin/env python3
"""Writes the order wizard's texts of the sample edition, the terms (agb.rtf) and the order
instructions (order.rtf), in each of its languages: English into data/edition/data/, the
others into data/edition/data/lang/<Language>/, where the program looks first.

    python3 data/ordering/make_order_texts.py

Each file is RTF in its language's Windows code page, as a word processor of the print
service would write it; Hebrew paragraphs read from right to left. The order instructions
keep the placeholders {ORDERVALUE} and {CURRENCY} where the text says AMOUNT;
the wizard fills them in.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', 'edition', 'data')

# language folder (None: the edition's own folder), code page, right to left
LANGUAGES = {
    'English': (None, 1252, False),
    'German': ('German', 1252, False),
    'Hebrew': ('Hebrew', 1255, True),
}

# A paragraph is (bold lead, text); an empty paragraph is a blank line.
AGB = {
    'English': [
        ('Terms and conditions of the Albumen sample print service', ''),
        None,
        ('1. Scope.', 'These terms apply to every order sent with this program to the sample print service. The sample edition is a demonstration: its service addresses are examples and nothing is printed or charged.'),
        ('2. Your order.', 'The order is made when the print service confirms that it has received your order file. You receive the confirmation by e-mail at the address you entered.'),
        ('3. Prices.', 'The prices of the price list in force when you order apply. All prices include VAT; shipping and handling are charged once per order.'),
        ('4. Payment.', 'You pay by invoice within 14 days of delivery.'),
        ('5. Your photos.', 'You confirm that you hold the rights to every photo and text in your book. The print service uses your files only to make your order and deletes them after 90 days.'),
        ('6. Complaints.', 'Please tell us within 14 days of delivery if your books are damaged or differ from your order; we will print them again.'),
    ],
    'German': [
        ('Allgemeine Geschäftsbedingungen des Albumen-Beispieldruckdienstes', ''),
        None,
        ('1. Geltungsbereich.', 'Diese Bedingungen gelten für jede Bestellung, die Sie mit diesem Programm an den Beispieldruckdienst senden. Die Beispielausgabe dient nur der Vorführung: Ihre Dienstadressen sind Beispiele, es wird nichts gedruckt und nichts berechnet.'),
        ('2. Ihre Bestellung.', 'Die Bestellung kommt zustande, wenn der Druckdienst den Eingang Ihrer Bestelldatei bestätigt. Die Bestätigung erhalten Sie per E-Mail an die Adresse, die Sie angegeben haben.'),
        ('3. Preise.', 'Es gelten die Preise der Preisliste, die bei Ihrer Bestellung gültig ist. Alle Preise enthalten die Mehrwertsteuer; Versand und Bearbeitung werden einmal je Bestellung berechnet.'),
        ('4. Bezahlung.', 'Sie bezahlen per Rechnung innerhalb von 14 Tagen nach der Lieferung.'),
        ('5. Ihre Fotos.', 'Sie bestätigen, dass Sie die Rechte an allen Fotos und Texten Ihres Buches besitzen. Der Druckdienst verwendet Ihre Dateien nur für Ihre Bestellung und löscht sie nach 90 Tagen.'),
        ('6. Reklamationen.', 'Bitte teilen Sie uns innerhalb von 14 Tagen nach der Lieferung mit, wenn Ihre Bücher beschädigt sind oder von Ihrer Bestellung abweichen; wir drucken sie dann neu.'),
    ],
    'Hebrew': [
        ('תנאי השימוש של שירות ההדפסה לדוגמה של Albumen', ''),
        None,
        ('1. תחולה.', 'תנאים אלה חלים על כל הזמנה שנשלחת בתוכנה זו לשירות ההדפסה לדוגמה. המהדורה לדוגמה היא הדגמה בלבד: כתובות השירות שלה הן דוגמאות, ושום דבר אינו מודפס ואינו מחויב בתשלום.'),
        ('2. ההזמנה שלך.', 'ההזמנה נעשית כאשר שירות ההדפסה מאשר שקיבל את קובץ ההזמנה שלך. האישור יישלח אליך בדואר אלקטרוני לכתובת שהזנת.'),
        ('3. מחירים.', 'חלים המחירים של המחירון התקף בעת ההזמנה. כל המחירים כוללים מע"מ; דמי משלוח וטיפול נגבים פעם אחת לכל הזמנה.'),
        ('4. תשלום.', 'התשלום לפי חשבונית, בתוך 14 יום מיום המסירה.'),
        ('5. התמונות שלך.', 'אתה מאשר שהזכויות על כל תמונה ועל כל טקסט בספר שלך שייכות לך. שירות ההדפסה משתמש בקבצים שלך רק לביצוע ההזמנה ומוחק אותם לאחר 90 יום.'),
        ('6. תלונות.', 'נא להודיע לנו בתוך 14 יום מיום המסירה אם הספרים פגומים או שונים מההזמנה, ונדפיס אותם מחדש.'),
    ],
}

ORDER = {
    'English': [
        ('Your order is ready', ''),
        None,
        ('', 'Order value:AMOUNT'),
        None,
        ('Send now', 'sends the order file over the internet. Sending can be resumed: if the connection breaks, click Send now again later.'),
        ('Print', 'prints these instructions for your files.'),
        ('Show file', 'opens your orders folder. You can also send the order later with Order > Send order.'),
        None,
        ('', 'You receive a confirmation by e-mail as soon as the print service has received your order.'),
    ],
    'German': [
        ('Ihre Bestellung ist fertig', ''),
        None,
        ('', 'Bestellwert:AMOUNT'),
        None,
        ('Jetzt senden', 'schickt die Bestelldatei über das Internet. Das Senden lässt sich fortsetzen: Bricht die Verbindung ab, klicken Sie später noch einmal auf Jetzt senden.'),
        ('Drucken', 'druckt diese Anleitung für Ihre Unterlagen.'),
        ('Datei zeigen', 'öffnet Ihren Bestellordner. Sie können die Bestellung auch später mit Bestellen > Bestellung senden schicken.'),
        None,
        ('', 'Sobald der Druckdienst Ihre Bestellung erhalten hat, bekommen Sie eine Bestätigung per E-Mail.'),
    ],
    'Hebrew': [
        ('ההזמנה שלך מוכנה', ''),
        None,
        ('', 'סכום ההזמנה:AMOUNT'),
        None,
        ('שליחה עכשיו', 'שולחת את קובץ ההזמנה דרך האינטרנט. אפשר לחדש שליחה שנקטעה: אם החיבור מתנתק, לחצו שוב על שליחה עכשיו מאוחר יותר.'),
        ('הדפסה', 'מדפיסה את ההוראות האלה לתיעוד שלכם.'),
        ('הצגת הקובץ', 'פותחת את תיקיית ההזמנות. אפשר גם לשלוח את ההזמנה מאוחר יותר דרך הזמנה > שליחת הזמנה.'),
        None,
        ('', 'אישור יישלח אליכם בדואר אלקטרוני מיד כאשר שירות ההדפסה יקבל את ההזמנה.'),
    ],
}


def escape(text, codepage):
    """RTF source of a text in the code page: specials escaped, other bytes as \\'xx."""
    out = []
    for ch in text:
        if ch in '\\{}':
            out.append('\\' + ch)
        elif ord(ch) < 128:
            out.append(ch)
        else:
            out.extend("\\'%02x" % b for b in ch.encode('cp%d' % codepage))
    return ''.join(out)


# The wizard puts a blank and the amount in place of the first, the currency text in place of
# the second.
PLACEHOLDERS = '{\\b \\{ORDERVALUE\\} \\{CURRENCY\\}}'


def rtf(paragraphs, codepage, rtl):
    par = '\\pard\\rtlpar\\qr ' if rtl else '\\pard '
    chars = '\\rtlch' if rtl else ''
    lines = ['{\\rtf1\\ansi\\ansicpg%d\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset%d Arial;}}'
             % (codepage, 177 if codepage == 1255 else 0),
             '\\viewkind4\\uc1\\f0\\fs20']
    for paragraph in paragraphs:
        if paragraph is None:
            lines.append(par + '\\par')
            continue
        lead, text = paragraph
        body = ''
        if lead:
            body += '{\\b%s %s}' % (chars, escape(lead, codepage))
            if text:
                body += ' '
        if text:
            body += escape(text, codepage).replace('AMOUNT', PLACEHOLDERS)
        lines.append(par + chars + (' ' if chars else '') + body + '\\par')
    lines.append('}')
    return '\r\n'.join(lines) + '\r\n'


def main():
    for language, (folder, codepage, rtl) in LANGUAGES.items():
        target = DATA if folder is None else os.path.join(DATA, 'lang', folder)
        os.makedirs(target, exist_ok=True)
        for name, texts in (('agb.rtf', AGB), ('order.rtf', ORDER)):
            with open(os.path.join(target, name), 'w', encoding='ascii', newline='') as f:
                f.write(rtf(texts[language], codepage, rtl))


if __name__ == '__main__':
    main()
