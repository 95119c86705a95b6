#!/usr/bin/env python3
"""Writes assets/scenes/game.json, the game's one scene, from the art's layout.

Run it after changing the layout or the art: tools/scene/build_game_scene.py
World units are design pixels of the 1080x1920 portrait screen, origin at its centre, y up.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from scene_dsl import ASSETS, Obj, bind, button, image, label, sprite, svg_size, write_scene  # noqa: E402

LAYOUT = json.load(open(os.path.join(ASSETS, "art", "layout.json"), encoding="utf-8"))
ART = "art/"
TAGS = ["leftleg", "rightleg", "rainbow", "clay", "vindle", "hands", "lefteye", "righteye", "lips", "eyebrows"]
CHARACTER_SCALE = 0.85
CHARACTER_POS = (0, -24)  # the feet on the backgrounds' ground line (world y -160)
EFFECTS = "character/effects_anim.json"

# Draw order bands: the background, the 2D scene (characters), then the interface.
ORDER_BACKGROUND = -1000
ORDER_UI = 1000
ORDER_OVERLAY = 3000


def ui(obj, asset, **kw):
    kw.setdefault("order", ORDER_UI)
    return image(obj, ART + asset, **kw)


def icon_button(parent, name, asset, pos, *bindings, active=True, interactable=True, size=None):
    b = parent.add(Obj(name, pos, active=active))
    ui(b, asset, size=size)
    button(b, *bindings, interactable=interactable)
    return b


def closer(panel, pos):
    """A close control that hides its panel."""
    c = panel.add(Obj("Close", pos))
    ui(c, "ui/btn_close.svg", order=ORDER_OVERLAY + 20, size=(110, 110))
    button(c, bind(panel, "Visibility.Hide"))
    return c


def text(parent, name, pos, words, size=(800, 80), font=44, color="#2d1e3a", order=ORDER_OVERLAY + 10, **kw):
    t = parent.add(Obj(name, pos))
    label(t, words, size=size, font=font, color=color, order=order, **kw)
    return t


def wide_button(parent, name, pos, words, *bindings, asset="ui/button_wide.svg", order=ORDER_OVERLAY + 10):
    b = parent.add(Obj(name, pos))
    ui(b, asset, order=order, size=(420, 130))
    button(b, *bindings)
    text(b, "Text", (0, 4), words, size=(400, 90), font=48, color="#ffffff", order=order + 1, bold=True)
    return b


def popup(parent, name, asset="ui/panel_small.svg", size=(900, 600)):
    p = parent.add(Obj(name, (0, 60), active=False))
    p.comp("Visibility")
    # A veil over the screen takes the presses that are not for the popup.
    veil = p.add(Obj("Veil"))
    # A plain fill: a picture stretched over the whole screen would be rasterised at that size.
    image(veil, None, size=(1080, 2200), color=[0, 0, 0, 0.45], order=ORDER_OVERLAY)
    body = p.add(Obj("Panel"))
    ui(body, asset, size=size, order=ORDER_OVERLAY + 1)
    return p


def still_character(world):
    """The outline with the ten slots and the ten body-part pictures (drawn once placed)."""
    still = LAYOUT["still"]
    normal = world.add(Obj("NormalTullo", CHARACTER_POS, scale=CHARACTER_SCALE))
    o = still["outline"]
    sprite(normal.add(Obj("Outline", (o["x"], o["y"]))), ART + o["file"], size=(o["w"], o["h"]), order=o["z"])
    pictures = normal.add(Obj("Parts"))
    slots = normal.add(Obj("Slots"))
    sp = []
    for p in still["parts"]:
        pic = pictures.add(Obj(p["tag"], (p["x"], p["y"])))
        sprite(pic, ART + p["file"], size=(p["w"], p["h"]), order=10 + p["z"], color=[0.5, 0.5, 0.5, 0.2], enabled=False)
        sp.append(pic.path)
        slot = slots.add(Obj(p["tag"], (p["x"], p["y"]), tag=p["tag"]))
        # The slot's trigger is a little smaller than its picture, so a part is placed when it
        # is really over its place, not when it brushes a neighbour's edge.
        slot.comp("BoxCollider2D", isTrigger=True, size=[p["w"] * 0.6, p["h"] * 0.6])
        slot.comp("Builder")
    return normal, sp


def parts_list(panels):
    """The body-parts panel: the parts offered two at a time, each draggable."""
    scroll = panels.add(Obj("TulloScroll"))
    ui(scroll.add(Obj("Panel")), "ui/panel_bottom.svg", size=(1080, 400), order=ORDER_UI)
    scroll_obj, elements = [], []
    by_tag = {p["tag"]: p for p in LAYOUT["still"]["parts"]}
    for i, tag in enumerate(TAGS):
        p = by_tag[tag]
        x = -230 if i % 2 == 0 else 230
        home = scroll.add(Obj(f"Entry{i}", (x, 0), active=i < 2))
        fit = min(300 / p["w"], 280 / p["h"], 1.0)
        part = home.add(Obj(tag, tag=tag, scale=fit))
        sprite(part, ART + p["file"], size=(p["w"], p["h"]), order=ORDER_UI + 50)
        part.comp("BoxCollider2D", size=[p["w"], p["h"]])
        part.comp("Dragme")
        scroll_obj.append(home.path)
        elements.append(part.path)
    return scroll, scroll_obj, elements


def hints(ui_root, first_part_home):
    """First-run hints: a hand that moves from the left leg in the list up to its slot."""
    layer = ui_root.add(Obj("Tutorial"))
    start = (first_part_home[0] + 40, first_part_home[1] - 40)
    leg = next(p for p in LAYOUT["still"]["parts"] if p["tag"] == "leftleg")
    end = (CHARACTER_POS[0] + leg["x"] * CHARACTER_SCALE + 40, CHARACTER_POS[1] + leg["y"] * CHARACTER_SCALE - 40)
    steps = 5
    paths = []
    for k in range(steps):
        t = k / (steps - 1)
        pos = (start[0] + (end[0] - start[0]) * t, start[1] + (end[1] - start[1]) * t)
        h = layer.add(Obj(f"Hint{k}", pos, active=False))
        ui(h, "ui/hint_hand.svg", order=ORDER_OVERLAY - 100 + k, raycast=False,
           color=[1, 1, 1, 0.35 + 0.65 * t])
        h.comp("Animator", animationFile=EFFECTS, defaultClip="bob")
        paths.append(h.path)
    return layer, paths


def diamonds(ui_root):
    layer = ui_root.add(Obj("LoaderDiamonds"))
    paths = []
    for i, (x, y) in enumerate([(-380, 420), (0, 560), (380, 420), (-380, -300), (0, -160), (380, -300)]):
        d = layer.add(Obj(f"Diamond{i}", (x, y)))
        # Like the loading indicator: over the screen, under any popup.
        ui(d, "ui/loader_diamond.svg", order=ORDER_OVERLAY - 40 + i, raycast=False)
        d.comp("Animator", animationFile=EFFECTS, defaultClip="enter", states=[{"when": "back", "clip": "leave"}])
        paths.append(d.path)
    return paths


def build():
    roots = []
    camera = Obj("Main Camera")
    camera.comp("Camera", designWidth=1080, designHeight=1920, background="#1b1030")
    roots.append(camera)

    background = Obj("Background")
    image(background, ART + "backgrounds/bg_default.svg", size=(1080, 1920), order=ORDER_BACKGROUND, raycast=False)
    roots.append(background)

    world = Obj("World")
    roots.append(world)
    normal, sp = still_character(world)

    canvas = Obj("Canvas")
    roots.append(canvas)
    panels = canvas.add(Obj("BottomPanels", (0, -760)))
    tullo_scroll, scroll_obj, elements = parts_list(panels)
    first_home = (-230, -760)

    sound = Obj("Sound")
    roots.append(sound)
    music = sound.add(Obj("Music"))
    music.comp("AudioSource", clip="audio/music_loop.ogg", loop=True, playOnAwake=True, volume=0.3)
    sfx = sound.add(Obj("Effects"))
    sfx.comp("AudioSource")

    top = canvas.add(Obj("TopBar", (0, 850)))
    coins = top.add(Obj("CoinsButton", (-345, 0)))
    ui(coins, "ui/btn_coins.svg")
    coins_label = coins.add(Obj("Coins", (44, 0)))
    label(coins_label, "0", size=(190, 70), font=50, color="#ffffff", bold=True, order=ORDER_UI + 1)
    main = Obj("Main")
    roots.insert(1, main)
    mute_btn = icon_button(top, "MuteButton", "ui/btn_sound_on.svg", (110, 0), bind(main, "Tullo.Mute"), active=False)
    info_btn = icon_button(top, "InfoButton", "ui/btn_info.svg", (260, 0), bind(main, "Tullo.InfoPopup"), active=False)
    rate_btn = icon_button(top, "RateButton", "ui/btn_rate.svg", (410, 0), bind(main, "Tullo.RateUS"), active=False)
    coins.data["active"] = False
    second = canvas.add(Obj("SecondBar", (0, 700)))
    reset_btn = icon_button(second, "ResetButton", "ui/btn_reset.svg", (410, 0), bind(main, "Tullo.ResetTullo"), active=False)
    share_btn = icon_button(second, "ShareButton", "ui/btn_share.svg", (260, 0), active=False)

    left = canvas.add(Obj("LeftBar", (-455, 0)))
    tullo_btn = icon_button(left, "TulloButton", "ui/btn_tullo.svg", (0, 380), bind(main, "Tullo.TulloParts"), active=False)
    clothes_btn = icon_button(left, "ClothesButton", "ui/btn_clothes.svg", (0, 230), bind(main, "Tullo.Clothes"), active=False)
    acc_btn = icon_button(left, "AccessoriesButton", "ui/btn_accessories.svg", (0, 80), bind(main, "Tullo.Accessories"), active=False)
    bg_btn = icon_button(left, "BackgroundsButton", "ui/btn_backgrounds.svg", (0, -70), bind(main, "Tullo.Background"), active=False)
    right = canvas.add(Obj("RightBar", (455, 0)))
    wall_btn = icon_button(right, "WallButton", "ui/btn_wall.svg", (0, 380), active=False)
    post_btn = icon_button(right, "PostButton", "ui/btn_post.svg", (0, 230), active=False)
    animate_btn = icon_button(right, "AnimateButton", "ui/btn_animate.svg", (0, -70), bind(main, "Tullo.AnimateMe"),
                              interactable=False)

    # The living character: hidden until the reveal.
    living = world.add(Obj("LivingTullo"))
    living.comp("AudioSource")
    animated = living.add(Obj("AnimatedTullo", CHARACTER_POS, active=False, scale=CHARACTER_SCALE))
    import living_character  # noqa: E402
    outfit, rig_fields = living_character.build(animated, ART, LAYOUT)
    animated.comp("Armature", animationFile="character/tullo_anim.json")
    clips = {name: [f"audio/{name}_{i}.ogg" for i in range(count)]
             for name, count in living_character.voice_clip_counts(ASSETS).items()}
    living.comp("AnimatedTulloManager", animatedTullo=animated.path, **{k: v for k, v in outfit.items()}, **clips)

    tutorial_layer, hint_paths = hints(canvas, first_home)
    diamond_paths = diamonds(canvas)
    lets = canvas.add(Obj("LetsTullo", (0, 120), active=False))
    ui(lets, "ui/lets_tullo_banner.svg", order=ORDER_OVERLAY + 300, raycast=False)
    lets.comp("Animator", animationFile=EFFECTS, defaultClip="pop")

    # Above the panels and the wall it waits for, below every popup (the no-internet panel, the
    # purchase panel's coupon field), which it must never cover.
    loader = canvas.add(Obj("Loader", (0, 0), active=False))
    ui(loader, "ui/loader_diamond.svg", size=(140, 140), order=ORDER_OVERLAY - 50, raycast=False)
    loader.comp("Animator", animationFile=EFFECTS, defaultClip="spin")

    rate = popup(canvas, "RateUs")
    text(rate, "Title", (0, 150), "Enjoying Tullo?", font=60, bold=True)
    text(rate, "Body", (0, 50), "Tell others with a rating!", font=40)
    wide_button(rate, "RateNow", (0, -130), "RATE US", bind(main, "Tullo.GotoRateUs"))
    closer(rate, (400, 250))

    info = popup(canvas, "Info", asset="ui/panel_large.svg", size=(900, 1100))
    text(info, "Title", (0, 420), "About Tullo", font=60, bold=True)
    text(info, "Body", (0, 120),
         "Drag the ten parts onto Tullo's outline, two at a time. Then poke Tullo with the wand, "
         "dress it up in the shop and share your picture with everyone on the wall!",
         size=(760, 420), font=40)
    wide_button(info, "VisitSite", (0, -300), "VISIT US", bind(main, "Tullo.Visit"))
    closer(info, (400, 500))

    nomoney = popup(canvas, "Nomoney")
    text(nomoney, "Title", (0, 120), "Not enough coins!", font=60, bold=True)
    text(nomoney, "Body", (0, 20), "Pick something cheaper, or use a coupon.", font=38)
    wide_button(nomoney, "Ok", (0, -150), "OK", bind(nomoney, "Visibility.Hide"))
    closer(nomoney, (400, 250))

    # Told once when the shop opens in a game that has no backend address to ask for prices.
    nobackend = popup(canvas, "NoBackend")
    text(nobackend, "Title", (0, 150), "No game server set", font=60, bold=True)
    text(nobackend, "Body", (0, 60), "Prices, coupons and the wall need one.", font=38)
    text(nobackend, "Hint", (0, -10), "Set base-url in tullo.conf (man tullo).", font=38)
    wide_button(nobackend, "Ok", (0, -150), "OK", bind(nobackend, "Visibility.Hide"))
    closer(nobackend, (400, 250))

    # The shop, the purchase panel, the wall and the backend's panels.
    import shop_and_wall  # noqa: E402
    backend = Obj("Backend")
    roots.insert(2, backend)
    shop_fields, api_fields = {}, {}
    templates = shop_and_wall.shop_panels(panels, canvas, main, shop_fields)
    shop_and_wall.purchase_panel(canvas, main, backend, shop_fields, api_fields)
    wall_panel = shop_and_wall.wall(canvas, main, backend, templates, api_fields)
    nointernet, taken = shop_and_wall.backend_panels(canvas, main, backend)
    # The wall opens at the top of its posts.
    wall_btn.components[-1]["fields"]["onClick"] = [bind(backend, "APIManager.ToWall"), bind(wall_panel, "Visibility.Show"),
                                                    bind(wall_panel.path + "/Posts", "ScrollRect.ScrollToTop")]
    shots = Obj("Screenshots")
    roots.insert(3, shots)
    share_failed, share_failed_text = shop_and_wall.share_failed_panel(canvas)
    shots.comp("Test", keptOutOfCaptures=[loader.path] + diamond_paths, shareFailedPanel=share_failed.path,
               shareFailedText=share_failed_text.path)
    share_btn.components[-1]["fields"]["onClick"] = [bind(shots, "Test.ShareScreenshotWithText", "Look at my Tullo!")]
    post_btn.components[-1]["fields"]["onClick"] = [bind(shots, "Test.Screenshot")]
    overlays = [top.path, second.path, left.path, right.path, panels.path]
    backend.comp("APIManager", UIObj=overlays, **api_fields)
    backend.comp("InternetCheck", Nointernet=nointernet.path)
    bg_assets = [ART + f"backgrounds/bg_{i}.svg" for i in range(5)]

    main.comp("Tullo", BG_img=bg_assets, screenshotTaken=taken.path, **shop_fields,
              sp=sp, scrollElements=elements, tulloScroll=tullo_scroll.path,
              background_img=background.path, rateUS=rate.path, Nomoney=nomoney.path,
              noBackend=nobackend.path,
              tutorialGO=tutorial_layer.path, animateBtn=animate_btn.path,
              coinsBtn=coins.path, muteBtn=mute_btn.path, shareBtn=share_btn.path, infoBtn=info_btn.path,
              scrollObj=scroll_obj, fixedObj=[False] * 10, loaderDaimond=diamond_paths,
              tulloBtn=tullo_btn.path, wallPostBtn=wall_btn.path, postImageBtn=post_btn.path, bgBtn=bg_btn.path,
              clothesBtn=clothes_btn.path, accessoriesBtn=acc_btn.path, resetBtn=reset_btn.path, rateusBtn=rate_btn.path,
              coins_txt=coins_label.path, Loader=loader.path, LetsTullo=lets.path,
              animatedTullo=animated.path, normalTullo=normal.path,
              mute=ART + "ui/btn_sound_off.svg", unmute=ART + "ui/btn_sound_on.svg", mutebtn=mute_btn.path,
              bg=music.path, audio=sfx.path, greatjob="audio/cheer.ogg", info=info.path,
              storePageUrl="https://tullo.example/store", websiteUrl="https://tullo.example/",
              **{f"anim_{k}": v for k, v in living_character.controller_lists(outfit).items()})
    main.comp("TutorialManager", tutorial=hint_paths)
    return roots


if __name__ == "__main__":
    write_scene("game", build(), os.path.join(ASSETS, "scenes", "game.json"))
    print("wrote assets/scenes/game.json")
