select *
from __ref('stg_lake__page_views')
    match_recognize (
        partition by session_id
        order by viewed_at
        measures
            first(home.viewed_at) as home_at,
            last(checkout.viewed_at) as checkout_at,
            count(product.page) as products_viewed,
            classifier() as last_step,
            running last(page) as running_page
        all rows per match omit empty matches
        after match skip past last row
        pattern (home product{1,5}? cart? checkout)
        subset browsing = (home, product)
        define
            home as page = '/',
            product as page like '/products/%',
            cart as page = '/cart',
            checkout as page like '/checkout%'
    )
