"""The dress-up shop (three bottom panels and the purchase panel), the community wall and
the backend's panels: everything of the scene that the shop and the backend client use."""
from scene_dsl import Obj, bind, button, image, label, sprite

ART = "art/"
ORDER_UI = 1000
ORDER_OVERLAY = 3000
# Panels that tell of a failure may open over another popup (a probe that fails while the
# purchase panel is open): they are drawn above every other popup.
ORDER_ALERT = ORDER_OVERLAY + 500
# A shop row sits inside the bottom panel's inner face (x -496..496, y -160..164 around the
# panel's centre; the frame's art is 1040 x 520 drawn at 1080 x 400): five tiles and the SALE tag
# reaching past the last one's corner fit with a margin, above the page dots and below the title.
TILE = 172  # a shop tile's side, in world units
TILE_GAP = 18
ROW_Y = -15
ROW_X = [(i - 2) * (TILE + TILE_GAP) for i in range(5)]  # where the RowLayout puts five shown tiles
SALE_TAG = 76
DOTS_Y = -903  # the page dots' world y: inside the panel's face, under the tiles
WALL_VIEW = (980, 1440)  # the wall's scrolling window, between its title and its buttons
WALL_VIEW_Y = -5

# category: (item file stem, tile list, price list, tag list, pictures list, purchase method, page title)
CATEGORIES = {
    "shirt": ("outfit/shirt_{}.svg", "scrollShirt", "shirtPrice", "shirtTag", "currentShirt", "PurchaseShirt", "Shirts"),
    "cap": ("outfit/cap_{}.svg", "scrollCap", "capPrice", "capTag", "currentCap", "PurchaseCap", "Caps"),
    "sunglass": ("outfit/sunglass_{}.svg", "scrollGlass", "sunglassPrice", "sunglassTag", "currentSunglass", "PurchaseSunglass",
                 "Sunglasses"),
    "hands": ("outfit/shop/hands_{}.svg", "scrollHand", "handPrice", "handTag", "currentHand", "PurchaseHands", "Hands"),
    "eyebrows": ("outfit/eyebrows_{}.svg", "scrollEyebrow", "eyebrowsPrice", "eyebrowTag", "currentEyebrows", "PurchaseEyebrows",
                 "Eyebrows"),
    "necklace": ("outfit/necklace_{}.svg", "scrollNecklace", "necklacePrice", "necklaceTag", "currentNecklace", "PurchaseNecklace",
                 "Necklaces"),
    "bg": ("backgrounds/bg_{}.svg", "scrollBG", "bgPrice", "bgTag", "currentBG", "PurchaseBG", "Backgrounds"),
}


def _ui(obj, asset, order, size=None, **kw):
    return image(obj, ART + asset, size=size, order=order, **kw)


def tile_row(page, category, main, fields):
    """Five tiles: picture, price label, sale tag; a press buys or wears the item. The row is
    centred and closes up: an item that is not on offer takes no place."""
    page.comp("RowLayout", cellWidth=TILE, spacing=TILE_GAP)
    stem, tiles_f, prices_f, tags_f, pictures_f, method, _ = CATEGORIES[category]
    tiles, prices, tags, pictures = [], [], [], []
    for i in range(5):
        t = page.add(Obj(f"Tile{i}", (ROW_X[i], 0)))
        _ui(t, "ui/tile_frame.svg", ORDER_UI + 20, size=(TILE, TILE))
        button(t, bind(main, f"Tullo.{method}", i))
        pic = t.add(Obj("Item", (0, 18)))
        _ui(pic, stem.format(i), ORDER_UI + 21, size=(TILE * 0.72, TILE * 0.56), preserve=True, raycast=False)
        price = t.add(Obj("Price", (0, -TILE * 0.36)))
        label(price, "--", size=(TILE * 0.8, 44), font=34, color="#ffffff", bold=True, order=ORDER_UI + 22)
        tag = t.add(Obj("Sale", (TILE * 0.32, TILE * 0.36)))
        _ui(tag, "ui/sale_tag.svg", ORDER_UI + 23, size=(SALE_TAG, SALE_TAG), raycast=False)
        tiles.append(t.path)
        prices.append(price.path)
        tags.append(tag.path)
        pictures.append(ART + stem.format(i))
    fields[tiles_f], fields[prices_f], fields[tags_f], fields[pictures_f] = tiles, prices, tags, pictures


def shop_panels(panels, canvas, main, fields):
    """The clothes, accessories and backgrounds panels, sharing the bottom strip's place."""
    def panel(name):
        p = panels.add(Obj(name, active=False))
        _ui(p.add(Obj("Panel")), "ui/panel_bottom.svg", ORDER_UI, size=(1080, 400))
        return p

    clothes = panel("ClothesScroll")
    title(clothes, "Shirts")
    tile_row(clothes.add(Obj("Row", (0, ROW_Y))), "shirt", main, fields)

    backgrounds = panel("BgScroll")
    title(backgrounds, "Backgrounds")
    tile_row(backgrounds.add(Obj("Row", (0, ROW_Y))), "bg", main, fields)

    # Accessories: five categories, one page each, swiped page by page.
    accessories = panel("AccessoriesScroll")
    content = accessories.add(Obj("Content"))
    pages = []
    for k, category in enumerate(["cap", "sunglass", "hands", "eyebrows", "necklace"]):
        page = content.add(Obj(CATEGORIES[category][6]))
        title(page, CATEGORIES[category][6])
        tile_row(page.add(Obj("Row", (0, ROW_Y))), category, main, fields)
        pages.append(page.path)
    dots = accessories.add(Obj("Dots"))
    templates = canvas.add(Obj("Templates", active=False))
    dot = templates.add(Obj("Dot", (0, DOTS_Y)))
    sprite(dot, ART + "ui/dot_blank.svg", size=(26, 26), order=ORDER_UI + 30)
    pager = accessories.add(Obj("Pager"))
    pager.comp("ScrollViewScript", objects=pages, objectsParent=content.path, positionIndicatorsParent=dots.path,
               minDistanceToScroll=60, distanceBetweenIndicators=44, twoObjectsDistance=1080,
               indicatorPrefabRef=dot.path, blankSpriteRef=ART + "ui/dot_blank.svg", SelectedSpriteRef=ART + "ui/dot_selected.svg")
    fields.update(clothesScroll=clothes.path, bgScroll=backgrounds.path, accessoriesScroll=accessories.path)
    return templates


def title(parent, words):
    t = parent.add(Obj("Title", (0, 128)))
    label(t, words, size=(600, 50), font=36, color="#6b3fa0", bold=True, order=ORDER_UI + 10)


def popup(parent, name, size=(900, 600), asset="ui/panel_small.svg", pos=(0, 60), base=ORDER_OVERLAY):
    p = parent.add(Obj(name, pos, active=False))
    p.comp("Visibility")
    veil = p.add(Obj("Veil"))
    image(veil, None, size=(1080, 2200), color=[0, 0, 0, 0.45], order=base)  # a plain fill
    _ui(p.add(Obj("Panel")), asset, base + 1, size=size)
    return p


def words(parent, name, pos, text, size=(800, 70), font=44, color="#2d1e3a", bold=False, order=ORDER_OVERLAY + 10,
          align="center"):
    t = parent.add(Obj(name, pos))
    label(t, text, size=size, font=font, color=color, bold=bold, order=order, align=align)
    return t


def wide(parent, name, pos, text, *bindings, asset="ui/button_wide.svg", base=ORDER_OVERLAY):
    b = parent.add(Obj(name, pos))
    _ui(b, asset, base + 10, size=(380, 118))
    button(b, *bindings)
    words(b, "Text", (0, 4), text, size=(360, 80), font=44, color="#ffffff", bold=True, order=base + 11)
    return b


def close(panel, pos, *extra, base=ORDER_OVERLAY):
    c = panel.add(Obj("Close", pos))
    _ui(c, "ui/btn_close.svg", base + 20, size=(110, 110))
    button(c, *extra, bind(panel, "Visibility.Hide"))


def purchase_panel(canvas, main, backend, fields, api):
    p = popup(canvas, "PurchasePanel", size=(900, 1150), asset="ui/panel_large.svg", pos=(0, 80))
    words(p, "Title", (0, 470), "Buy this?", font=60, bold=True)
    item = p.add(Obj("Item", (0, 250)))
    _ui(item, "ui/placeholder.svg", ORDER_OVERLAY + 10, size=(360, 300), preserve=True, raycast=False)
    final = words(p, "FinalPrice", (0, 60), "", font=48, bold=True)
    coupon = p.add(Obj("Coupon", (-90, -60)))
    _ui(coupon, "ui/input_field.svg", ORDER_OVERLAY + 10, size=(480, 100))
    # While the field is being typed in: a blue ring around it, and the caret after the text.
    focus = coupon.add(Obj("Focus", active=False))
    _ui(focus, "ui/input_field.svg", ORDER_OVERLAY + 9, size=(500, 120), color=[0.2, 0.55, 1, 1], raycast=False)
    typed = words(coupon, "Text", (0, 0), "", size=(440, 70), font=40, order=ORDER_OVERLAY + 11, align="left")
    hint = words(coupon, "Placeholder", (0, 0), "Coupon code", size=(440, 70), font=40, color="#9a8fb0", order=ORDER_OVERLAY + 11,
                 align="left")
    # The server takes codes of up to 256 bytes; the text scrolls sideways past the box.
    coupon.comp("InputField", textComponent=typed.path, placeholder=hint.path, byteLimit=256, focusIndicator=focus.path)
    validate = p.add(Obj("Validate", (250, -60)))
    _ui(validate, "ui/button_wide_blue.svg", ORDER_OVERLAY + 10, size=(220, 100))
    button(validate, bind(backend, "APIManager.ValidateCoupon"))
    words(validate, "Text", (0, 2), "APPLY", size=(200, 70), font=38, color="#ffffff", bold=True, order=ORDER_OVERLAY + 11)
    message = words(p, "Message", (0, -160), "", font=38)
    discount = words(p, "Discount", (0, -230), "", font=40)
    wide(p, "Buy", (-200, -410), "BUY", bind(main, "Tullo.Buy"), bind(p, "Visibility.Hide"), asset="ui/button_wide.svg")
    wide(p, "Cancel", (200, -410), "CANCEL", bind(main, "Tullo.CancelBuy"), bind(p, "Visibility.Hide"),
         asset="ui/button_wide_red.svg")
    close(p, (400, 530), bind(main, "Tullo.CancelBuy"))
    fields.update(purchasePanel=p.path, myItem=item.path)
    api.update(myinput=coupon.path, myCoupon=typed.path, mymessage=message.path, finalPricetxt=final.path,
               discountPricetxt=discount.path)


def wall(canvas, main, backend, templates, api):
    """The community wall: tiles of posted pictures with likes, five at a time."""
    panel = canvas.add(Obj("Wall", active=False))
    panel.comp("Visibility")
    _ui(panel.add(Obj("Backdrop")), "ui/panel_large.svg", ORDER_UI + 200, size=(1040, 1780))
    words(panel, "Title", (0, 770), "Tullo Wall", font=60, bold=True, order=ORDER_UI + 210)
    # The posts scroll inside a window between the title and the MORE and BACK buttons: tiles
    # outside it are neither drawn nor pressed, and a drag or the mouse wheel over it scrolls.
    # Its faint fill marks the window and takes the presses between the tiles, so that a drag
    # anywhere in it scrolls.
    view = panel.add(Obj("Posts", (0, WALL_VIEW_Y)))
    view.comp("Image", size=list(WALL_VIEW), color=[0.18, 0.12, 0.23, 0.07], order=ORDER_UI + 205)
    view.comp("ClipRect", size=list(WALL_VIEW))
    container = view.add(Obj("Grid", (-440, WALL_VIEW[1] / 2)))
    container.comp("GridLayout", cellSize=[430, 530], spacing=[20, 16], columns=2)
    view.comp("ScrollRect", content=container.path, wheelStep=160)
    wide(panel, "ShowMore", (-220, -788), "MORE", bind(backend, "APIManager.TapToUpdate"), asset="ui/button_wide_blue.svg")
    wide(panel, "Back", (220, -788), "BACK", bind(main, "Tullo.Back"), bind(panel, "Visibility.Hide"), asset="ui/button_wide_red.svg")

    # The tile template, laid out on the wall tile's art (320 x 400: the picture in the top
    # 280 x 280, the heart and the count in the bottom strip). A copy is scaled by 3.10695, so the
    # template is drawn at 1/3.10695 of the size a tile shows at.
    k = 1.3 / 3.10695
    tile = templates.add(Obj("WallTile"))
    picture = tile.add(Obj("Picture", (0, 40 * k)))
    image(picture, ART + "ui/placeholder.svg", size=(280 * k, 280 * k), order=ORDER_UI + 220, preserve=True)
    frame = tile.add(Obj("Frame"))
    image(frame, ART + "ui/wall_tile.svg", size=(320 * k, 400 * k), order=ORDER_UI + 219, raycast=False)
    heart = tile.add(Obj("Like", (-100 * k, -150 * k)))
    image(heart, ART + "ui/heart_nolike.svg", size=(56 * k, 56 * k), order=ORDER_UI + 222)
    button(heart, bind(tile, "LikeCheck.GetMyID"))
    count = tile.add(Obj("Count", (60 * k, -150 * k)))
    label(count, "0", size=(160 * k, 50 * k), font=40 * k, color="#2d1e3a", bold=True, order=ORDER_UI + 223, align="left")
    tile.comp("LikeCheck", like1=ART + "ui/heart_like.svg", nolike1=ART + "ui/heart_nolike.svg", like_txt=count.path)
    api.update(img=tile.path, parent=container.path)
    return panel


def backend_panels(canvas, main, backend):
    nointernet = popup(canvas, "Nointernet", base=ORDER_ALERT)
    icon = nointernet.add(Obj("Icon", (0, 130)))
    _ui(icon, "ui/no_internet.svg", ORDER_ALERT + 10, size=(160, 160), raycast=False)
    # The probe asks the Tullo server itself, so a failure means the server cannot be reached,
    # whether the internet or the server is down.
    words(nointernet, "Title", (0, 10), "Cannot reach the Tullo server", size=(800, 70), font=48, bold=True,
          order=ORDER_ALERT + 10)
    words(nointernet, "Body", (0, -80), "Check your internet connection, or try again later.", font=36,
          order=ORDER_ALERT + 10)
    wide(nointernet, "Ok", (0, -200), "OK", bind(nointernet, "Visibility.Hide"), base=ORDER_ALERT)
    close(nointernet, (400, 250), base=ORDER_ALERT)
    # Tells what became of a post: posted, on its way, or not posted and why (up to four lines).
    taken = canvas.add(Obj("ScreenshotTaken", (0, -420), active=False))
    _ui(taken, "ui/button_wide_blue.svg", ORDER_OVERLAY + 400, size=(900, 250), raycast=False)
    words(taken, "Text", (0, 0), "Posted to the wall!", size=(800, 190), font=36, color="#ffffff", bold=True,
          order=ORDER_OVERLAY + 401)
    return nointernet, taken


def share_failed_panel(canvas):
    """Says that a picture to share could not be saved, and why (the body is the Test's text)."""
    panel = popup(canvas, "ShareFailed", base=ORDER_ALERT)
    words(panel, "Title", (0, 170), "Nothing was shared", font=56, bold=True, order=ORDER_ALERT + 10)
    body = words(panel, "Body", (0, 10), "", size=(760, 220), font=36, order=ORDER_ALERT + 10)
    wide(panel, "Ok", (0, -170), "OK", bind(panel, "Visibility.Hide"), base=ORDER_ALERT)
    close(panel, (400, 250), base=ORDER_ALERT)
    return panel, body
