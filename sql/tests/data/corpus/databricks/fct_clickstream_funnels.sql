with events as (
    select * from __ref('stg_events__exploded')
),
sessions as (
    select * from __ref('int_sessions_spark')
),
experiments as (
    select * from __ref('stg_experiments__exposures')
),
products as (
    select * from __ref('dim_products')
),

session_steps as (
    select
        s.session_id,
        s.user_id,
        s.session_start,
        max(case when e.event_name = 'product_view' then 1 else 0 end) as viewed_product,
        max(case when e.event_name = 'add_to_cart' then 1 else 0 end) as added_to_cart,
        max(case when e.event_name = 'checkout_start' then 1 else 0 end) as started_checkout,
        max(case when e.event_name = 'purchase' then 1 else 0 end) as purchased,
        collect_set(p.category) as categories_viewed
    from sessions s
    join events e
        on e.user_id = s.user_id
        and e.event_ts between s.session_start and s.session_end
    left join products p on p.sku = e.sku
    group by s.session_id, s.user_id, s.session_start
),

exposed as (
    select
        ss.*,
        x.experiment_name,
        x.variant
    from session_steps ss
    left join experiments x
        on x.user_id = ss.user_id
        and x.exposed_at <= ss.session_start
    qualify row_number() over (partition by ss.session_id, x.experiment_name order by x.exposed_at desc) = 1
)

select
    to_date(session_start) as session_date,
    coalesce(experiment_name, 'none') as experiment_name,
    coalesce(variant, 'none') as variant,
    count(*) as sessions,
    sum(viewed_product) as product_views,
    sum(added_to_cart) as carts,
    sum(started_checkout) as checkouts,
    sum(purchased) as purchases,
    try_divide(sum(added_to_cart), sum(viewed_product)) as view_to_cart,
    try_divide(sum(started_checkout), sum(added_to_cart)) as cart_to_checkout,
    try_divide(sum(purchased), sum(started_checkout)) as checkout_to_purchase,
    size(array_distinct(flatten(collect_list(categories_viewed)))) as distinct_categories
from exposed
group by to_date(session_start), coalesce(experiment_name, 'none'), coalesce(variant, 'none')
